// The HTML report's page as written: its parts in place, and the data the page reads.
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Report.h"

namespace {

/// A graph of named nodes, edges (source, target, weight) and the values a run gave.
struct RunOf {
  qrun::GraphDocument doc;
  qrn::DoubleProperty *weights = nullptr;
  std::unique_ptr<qrn::DoubleProperty> values;

  RunOf(const std::vector<std::string> &names,
        const std::vector<std::tuple<unsigned, unsigned, double>> &edges,
        const std::vector<double> &nodeValues) {
    doc.graph.reset(qrn::newGraph());
    doc.path = "folder/graph.csv";
    weights = doc.graph->getLocalProperty<qrn::DoubleProperty>("dist");
    values = std::make_unique<qrn::DoubleProperty>(doc.graph.get());
    for (unsigned i = 0; i < names.size(); ++i) {
      doc.graph->addNode();
      doc.nodeNames.push_back(names[i]);
      values->setNodeValue(qrn::node(i), nodeValues[i]);
    }
    for (const auto &[source, target, weight] : edges)
      weights->setEdgeValue(doc.graph->addEdge(qrn::node(source), qrn::node(target)), weight);
  }

  std::string page(bool reverse) {
    qrun::Results results{doc, *weights, *values, "Vessom", {}, qrn::node(0), nullptr};
    results.reverse = reverse;
    results.weightName = "dist";
    qrun::Sink out(-1);
    std::string error;
    EXPECT_TRUE(qrun::writeReport(results, out, error)) << error;
    return std::move(out.text);
  }
};

/// The text of the page's data element.
std::string dataOf(const std::string &page) {
  const std::string open = "<script type=\"application/json\" id=\"report-data\">";
  const std::size_t start = page.find(open);
  if (start == std::string::npos)
    return "";
  const std::size_t end = page.find("</script>", start);
  return page.substr(start + open.size(), end - start - open.size());
}

struct Case {
  const char *name;
  bool reverse;
  std::vector<std::tuple<unsigned, unsigned, double>> edges;
  std::vector<double> values;
  const char *next;  ///< the page's next step of every node
  const char *group; ///< and its group on cycles
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

class ReportNextSteps : public testing::TestWithParam<Case> {};

// a -> b (1), a -> c (3), b -> d (3), c -> d (1): both of a's paths weigh 4, and the first
// edge wins, as --path takes it; reversed, d's two paths in weigh 4.
const std::vector<std::tuple<unsigned, unsigned, double>> diamond = {
    {0, 1, 1}, {0, 2, 3}, {1, 3, 3}, {2, 3, 1}};
const Case cases[] = {
    {"Forward", false, diamond, {4, 3, 1, 0}, "\"next\":[1,3,3,-1]", "\"group\":null"},
    {"Reverse", true, diamond, {0, 1, 3, 4}, "\"next\":[-1,0,0,1]", "\"group\":null"},
    // a and b on a cycle, condensed: one value, one step out of the group to c.
    {"Group",
     false,
     {{0, 1, 1}, {1, 0, 2}, {1, 2, 3}, {3, 0, 1}},
     {3, 3, 0, 4},
     "\"next\":[2,2,-1,0]",
     "\"group\":[0,0,-1,-1]"},
    // A NaN path takes no part: b's way to d weighs NaN.
    {"NaN",
     false,
     {{0, 1, 1}, {1, 3, std::nan("1")}, {0, 2, 1}, {2, 3, 1}},
     {2, 0, 1, 0},
     "\"next\":[2,-1,3,-1]",
     "\"group\":null"},
};

TEST_P(ReportNextSteps, FollowTheHeaviestPath) {
  const Case &c = GetParam();
  RunOf run({"a", "b", "c", "d"}, c.edges, c.values);
  const std::string data = dataOf(run.page(c.reverse));
  EXPECT_NE(data.find(c.next), std::string::npos) << data;
  EXPECT_NE(data.find(c.group), std::string::npos) << data;
}

INSTANTIATE_TEST_SUITE_P(Report, ReportNextSteps, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST(Report, EveryPartIsInPlace) {
  RunOf run({"a", "b"}, {{0, 1, 2.5}}, {2.5, 0});
  const std::string page = run.page(false);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(page.find("@quarn:"), std::string::npos) << "a marker left in the page";
  EXPECT_NE(page.find("<title>Vessom of graph.csv</title>"), std::string::npos);
  EXPECT_NE(page.find("<div id=\"drawing\"><svg"), std::string::npos);
  EXPECT_NE(page.find("<div id=\"gantt\"></div>"), std::string::npos) << "no schedule, no chart";
  EXPECT_NE(page.find("svgPanZoom"), std::string::npos) << "the library is inlined";
  const std::string data = dataOf(page);
  EXPECT_NE(data.find("\"names\":[\"a\",\"b\"],\"values\":[2.5,0]"), std::string::npos) << data;
  EXPECT_NE(data.find("\"path\":[0],\"total\":2.5"), std::string::npos) << data;
  EXPECT_NE(data.find("\"weight\":\"dist\""), std::string::npos) << data;
}

TEST(Report, NoNameEndsTheDataElement) {
  RunOf run({"</script><script>alert(1)</script>", "<!--"}, {{0, 1, 1}}, {1, 0});
  const std::string data = dataOf(run.page(false));
  EXPECT_EQ(data.find('<'), std::string::npos) << data;
  EXPECT_NE(data.find("\"\\u003c/script>\\u003cscript>alert(1)\\u003c/script>\",\"\\u003c!--\""),
            std::string::npos)
      << data;
}

} // namespace
