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

std::vector<const Element *> ofClass(const std::vector<Element> &elements, const char *kind) {
  std::vector<const Element *> out;
  for (const Element &e : elements) {
    const auto found = e.attributes.find("class");
    if (found != e.attributes.end() && found->second == kind)
      out.push_back(&e);
  }
  return out;
}

std::vector<const Element *> rowLabels(const std::vector<Element> &elements) {
  std::vector<const Element *> out;
  for (const Element &e : elements)
    if (e.name == "text" && e.attributes.count("text-anchor") &&
        e.attributes.at("text-anchor") == "end")
      out.push_back(&e);
  return out;
}

double number(const Element *e, const char *key) {
  return std::atof(e->attributes.at(key).c_str());
}

TEST_F(GanttChart, HiddenMilestonesLeaveTheirRowsOut) {
  for (const bool hide : {false, true}) {
    qrun::GanttOptions options;
    options.hideMilestones = hide;
    std::string svg;
    qrun::appendGanttSvg(
        svg, *g.graph, schedule, [](qrn::node n) { return "n" + std::to_string(n.id); }, options);
    const std::vector<Element> elements = parse(svg);
    EXPECT_EQ(ofClass(elements, "milestone").size(), hide ? 0u : 1u);
    EXPECT_EQ(ofClass(elements, "bar").size(), 3u);
    std::vector<std::string> labels;
    for (const Element *e : rowLabels(elements))
      labels.push_back(e->text);
    EXPECT_EQ(labels, hide ? (std::vector<std::string>{"n0", "n1", "n2"})
                           : (std::vector<std::string>{"n0", "n1", "n2", "n3"}));
  }
}

TEST_F(GanttChart, TheLabelColumnFitsItsLabelsAndLongNamesLoseTheirMiddle) {
  const auto chart = [&](const std::string &longName) {
    std::string svg;
    qrun::appendGanttSvg(svg, *g.graph, schedule, [&](qrn::node n) {
      return n.id == 2 ? longName : "n" + std::to_string(n.id);
    });
    return parse(svg);
  };
  // The column is measured in the font's widths, not in characters: 'W' is wider than 'i'.
  const std::vector<Element> narrow = chart(std::string(20, 'i')),
                             wide = chart(std::string(20, 'W'));
  const double narrowEnd = number(rowLabels(narrow)[2], "x"),
               wideEnd = number(rowLabels(wide)[2], "x");
  EXPECT_GT(wideEnd - narrowEnd, 20 * 4.0); // 20 bold W are over 4 px wider each than i
  EXPECT_LE(number(ofClass(wide, "bar")[0], "x"), wideEnd + 12);
  // A long path keeps its start and its file name; the tooltip has it whole.
  const std::string path = "src/" + std::string(300, 'x') + "/Module.cpp";
  const std::vector<Element> elements = chart(path);
  const std::string shown = rowLabels(elements)[2]->text;
  EXPECT_EQ(shown.substr(0, 4), "src/");
  EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos);
  EXPECT_EQ(shown.substr(shown.size() - 11), "/Module.cpp");
  EXPECT_LT(shown.size(), path.size());
  bool whole = false;
  for (const Element &e : elements)
    whole = whole || (e.name == "title" && e.text.rfind(path + ": start 3", 0) == 0);
  EXPECT_TRUE(whole);
  // The column stops at its bound: the bars start at the same place however long the name.
  EXPECT_EQ(number(rowLabels(elements)[2], "x"), number(rowLabels(chart(path + path))[2], "x"));
}

TEST_F(GanttChart, TheCriticalChainIsLinkedByArrows) {
  for (const bool hide : {false, true}) {
    qrun::GanttOptions options;
    options.hideMilestones = hide;
    std::string svg;
    qrun::appendGanttSvg(
        svg, *g.graph, schedule, [](qrn::node n) { return "n" + std::to_string(n.id); }, options);
    const std::vector<Element> elements = parse(svg);
    const std::vector<const Element *> links = ofClass(elements, "link");
    const std::vector<const Element *> bars = ofClass(elements, "bar");
    // a to c at 3, c to the milestone d at 7; not a to b, which has slack.
    ASSERT_EQ(links.size(), hide ? 1u : 2u);
    for (const Element *link : links)
      EXPECT_EQ(link->attributes.at("marker-end"), "url(#arrow)");
    const double unit = number(bars[0], "width") / 3, start = number(bars[0], "x");
    EXPECT_NEAR(std::atof(links[0]->attributes.at("d").c_str() + 1), start + 3 * unit, 0.02);
    if (!hide) {
      EXPECT_NEAR(std::atof(links[1]->attributes.at("d").c_str() + 1), start + 7 * unit, 0.02);
    }
  }
}

TEST(GanttChartLinks, ALinkThroughAHiddenMilestoneJoinsTheStepsAroundIt) {
  qrn::test::loadVessom();
  // compile(2), then the phony target (0), then link(3): all critical.
  qrn::test::SmallGraph g{3, {{0, 1, 0}, {1, 2, 0}}, {2, 0, 3}};
  qrun::Schedule schedule;
  std::string message;
  ASSERT_TRUE(qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom,
                                    schedule, message))
      << message;
  for (const bool hide : {false, true}) {
    qrun::GanttOptions options;
    options.hideMilestones = hide;
    std::string svg;
    qrun::appendGanttSvg(
        svg, *g.graph, schedule, [](qrn::node n) { return "n" + std::to_string(n.id); }, options);
    const std::vector<Element> elements = parse(svg);
    const std::vector<const Element *> links = ofClass(elements, "link");
    // Shown: compile to the milestone and the milestone to link; hidden: compile to link.
    ASSERT_EQ(links.size(), hide ? 1u : 2u);
    const auto rowsSpanned = [](const Element *link) {
      const std::string &d = link->attributes.at("d");
      const double y1 = std::atof(d.c_str() + d.find(' ') + 1);
      const double y2 = std::atof(d.c_str() + d.find('V') + 1);
      return y2 - y1;
    };
    // From the middle of compile's row to the top of link's bar on the next row (18 px rows,
    // 12 px bars).
    if (hide) {
      EXPECT_NEAR(rowsSpanned(links[0]), 9 + 3, 0.02);
    }
  }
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
