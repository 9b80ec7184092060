// The Gantt chart of a schedule: well-formed SVG whatever the names, bars where the times are.
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "GanttChart.h"
#include "host/HostSupport.h"

namespace {

struct Element {
  std::string name, text;
  std::map<std::string, std::string> attributes;
};

std::string content(xmlNode *node) {
  xmlChar *text = xmlNodeGetContent(node);
  std::string result = text != nullptr ? reinterpret_cast<const char *>(text) : "";
  xmlFree(text);
  return result;
}

void collect(xmlNode *node, std::vector<Element> &out) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE)
      continue;
    Element element{reinterpret_cast<const char *>(node->name), content(node), {}};
    for (xmlAttr *a = node->properties; a != nullptr; a = a->next)
      element.attributes[reinterpret_cast<const char *>(a->name)] = content(a->children);
    out.push_back(element);
    collect(node->children, out);
  }
}

/// The elements of the document in document order; fails the test when it is not XML.
std::vector<Element> parse(const std::string &svg) {
  std::vector<Element> elements;
  xmlDoc *doc = xmlReadMemory(svg.data(), int(svg.size()), "gantt.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  EXPECT_NE(doc, nullptr) << svg;
  if (doc != nullptr) {
    collect(xmlDocGetRootElement(doc), elements);
    xmlFreeDoc(doc);
  }
  return elements;
}

class GanttChart : public ::testing::Test {
protected:
  void SetUp() override {
    qrn::test::loadVessom();
    std::string message;
    // a(3) before b(2) and c(4), both before the milestone d(0): b has 2 to spare.
    ASSERT_TRUE(qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom,
                                      schedule, message))
        << message;
  }
  qrn::test::SmallGraph g{4, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}, {3, 2, 4, 0}};
  qrun::Schedule schedule;
};

TEST_F(GanttChart, AnyNameGivesWellFormedXml) {
  // The third holds a control character, a byte that is not UTF-8, a cut sequence and NUL.
  const std::vector<std::string> names{"a & <b>", "\"q\" 'r'", std::string("c\x01\xff\xc3\0", 5),
                                       "d\xc3\xa9"};
  std::string svg;
  qrun::appendGanttSvg(svg, *g.graph, schedule, [&](qrn::node n) { return names[n.id]; },
                       {"plan <1>", "min"});
  const std::vector<Element> elements = parse(svg);
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements.front().name, "svg");
  std::vector<std::string> labels;
  for (const Element &e : elements)
    if (e.name == "text" && e.attributes.count("text-anchor") &&
        e.attributes.at("text-anchor") == "end")
      labels.push_back(e.text);
  // Rows by earliest start: a, then b and c (both at 3, in node order), then d.
  EXPECT_EQ(labels, (std::vector<std::string>{"a & <b>", "\"q\" 'r'",
                                              "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                                              "d\xc3\xa9"}));
  EXPECT_NE(svg.find("plan &lt;1&gt;: total duration 7 min"), std::string::npos);
  EXPECT_NE(svg.find("time (min)"), std::string::npos);
}

TEST_F(GanttChart, BarsSpanTheEarliestTimesAndSlackExtendsThem) {
  std::string svg;
  qrun::appendGanttSvg(svg, *g.graph, schedule,
                       [](qrn::node n) { return "n" + std::to_string(n.id); });
  const std::vector<Element> elements = parse(svg);
  std::vector<const Element *> bars, slack;
  const Element *milestone = nullptr;
  for (const Element &e : elements) {
    const auto kind = e.attributes.find("class");
    if (kind == e.attributes.end())
      continue;
    if (kind->second == "bar")
      bars.push_back(&e);
    if (kind->second == "slack")
      slack.push_back(&e);
    if (kind->second == "milestone")
      milestone = &e;
  }
  // a, b and c in row order; d takes no time and is a diamond.
  ASSERT_EQ(bars.size(), 3u);
  ASSERT_NE(milestone, nullptr);
  EXPECT_EQ(milestone->attributes.at("fill"), "#d62728");
  EXPECT_EQ(bars[0]->attributes.at("fill"), "#d62728");
  EXPECT_EQ(bars[1]->attributes.at("fill"), "#4c78a8");
  EXPECT_EQ(bars[2]->attributes.at("fill"), "#d62728");
  const auto number = [](const Element *e, const char *key) {
    return std::atof(e->attributes.at(key).c_str());
  };
  // Time scales linearly: a covers [0, 3], b [3, 5], c [3, 7].
  const double unit = number(bars[0], "width") / 3;
  EXPECT_NEAR(number(bars[1], "x"), number(bars[0], "x") + 3 * unit, 0.02);
  EXPECT_NEAR(number(bars[1], "width"), 2 * unit, 0.02);
  EXPECT_NEAR(number(bars[2], "width"), 4 * unit, 0.02);
  // b's slack of 2 runs from its earliest finish on.
  ASSERT_EQ(slack.size(), 1u);
  EXPECT_NEAR(number(slack[0], "x"), number(bars[1], "x") + number(bars[1], "width"), 0.02);
  EXPECT_NEAR(number(slack[0], "width"), 2 * unit, 0.02);
}

TEST(GanttChartEmpty, AnEmptyScheduleIsStillAChart) {
  std::unique_ptr<qrn::Graph> graph(qrn::newGraph());
  std::string svg;
  qrun::appendGanttSvg(svg, *graph, qrun::Schedule(), [](qrn::node) { return std::string(); });
  const std::vector<Element> elements = parse(svg);
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements.front().name, "svg");
}

} // namespace
