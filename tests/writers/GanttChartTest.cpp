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

/// A step of a chart in lanes as drawn: its tooltip, its bar or diamond and its label (empty
/// when it has none).
struct LaneStep {
  std::string title;
  const Element *shape = nullptr;
  std::string label;
};

std::vector<LaneStep> laneSteps(const std::vector<Element> &elements) {
  std::vector<LaneStep> steps;
  for (const Element &e : elements) {
    const auto kind = e.attributes.find("class");
    if (e.name == "g" && kind != e.attributes.end() && kind->second == "step")
      steps.emplace_back();
    else if (steps.empty())
      continue;
    else if (e.name == "title")
      steps.back().title = e.text;
    else if (kind != e.attributes.end() && (kind->second == "bar" || kind->second == "milestone"))
      steps.back().shape = &e;
    else if (kind != e.attributes.end() && kind->second == "label")
      steps.back().label = e.text;
  }
  return steps;
}

/// The texts of the elements of a class, in document order.
std::vector<std::string> textsOf(const std::vector<Element> &elements, const char *kind) {
  std::vector<std::string> texts;
  for (const Element *e : ofClass(elements, kind))
    texts.push_back(e->text);
  return texts;
}

// On 2 workers: a (0 to 3) then c (3 to 7) on worker 1, b (3 to 5) on worker 2; the
// milestone d at 7 on worker 1.
TEST_F(GanttChart, OnWorkersEachWorkerIsALaneOfItsSteps) {
  for (const unsigned int workers : {2u, 5u}) {
    for (const bool hide : {false, true}) {
      qrun::Schedule s = schedule;
      qrun::listSchedule(*g.graph, *g.dist, workers, s);
      qrun::GanttOptions options;
      options.hideMilestones = hide;
      options.unit = "h";
      std::string svg;
      qrun::appendGanttSvg(
          svg, *g.graph, s, [](qrn::node n) { return "n" + std::to_string(n.id); }, options);
      const std::vector<Element> elements = parse(svg);
      const std::string where = std::to_string(workers) + (hide ? " workers, hidden" : " workers");
      // Only the workers that take a step have a lane; the heading says how many there are.
      EXPECT_EQ(textsOf(elements, "lane"), (std::vector<std::string>{"worker 1", "worker 2"}))
          << where;
      EXPECT_NE(svg.find(workers == 2 ? ": makespan 7 h on 2 workers, critical path 7 h<"
                                      : ": makespan 7 h on 5 workers (2 busy), critical path 7 h<"),
                std::string::npos)
          << where;
      EXPECT_TRUE(ofClass(elements, "link").empty()) << where;
      EXPECT_TRUE(ofClass(elements, "slack").empty()) << where;

      const std::vector<LaneStep> steps = laneSteps(elements);
      ASSERT_EQ(steps.size(), hide ? 3u : 4u) << where;
      // By lane, then by start; the milestone after the bars.
      EXPECT_EQ(steps[0].title, "n0: start 0, finish 3, worker 1, slack 0, critical");
      EXPECT_EQ(steps[1].title, "n2: start 3, finish 7, worker 1, slack 0, critical");
      EXPECT_EQ(steps[2].title, "n1: start 3, finish 5, worker 2, slack 2");
      const Element &a = *steps[0].shape, &c = *steps[1].shape, &b = *steps[2].shape;
      EXPECT_EQ(a.attributes.at("fill"), "#d62728");
      EXPECT_EQ(c.attributes.at("fill"), "#d62728");
      EXPECT_EQ(b.attributes.at("fill"), "#4c78a8");
      EXPECT_EQ(number(&a, "y"), number(&c, "y"));
      EXPECT_NEAR(number(&b, "y") - number(&a, "y"), 26, 0.02); // the next lane
      const double unit = number(&a, "width") / 3;
      EXPECT_NEAR(number(&c, "x"), number(&a, "x") + 3 * unit, 0.02);
      EXPECT_NEAR(number(&c, "width"), 4 * unit, 0.02);
      EXPECT_NEAR(number(&b, "x"), number(&c, "x"), 0.02);
      EXPECT_NEAR(number(&b, "width"), 2 * unit, 0.02);
      if (!hide) {
        EXPECT_EQ(steps[3].title, "n3: start 7, finish 7, worker 1, slack 0, critical");
        ASSERT_NE(steps[3].shape, nullptr);
        EXPECT_EQ(steps[3].shape->attributes.at("class"), "milestone");
        // The diamond's left corner is its radius before 7, in worker 1's lane.
        const std::string &d = steps[3].shape->attributes.at("d");
        EXPECT_NEAR(std::atof(d.c_str() + 1), number(&a, "x") + 7 * unit - 9, 0.02);
        EXPECT_NEAR(std::atof(d.c_str() + d.find(' ') + 1), number(&a, "y") + 9, 0.02);
      }
    }
  }
}

TEST_F(GanttChart, OnWorkersABarIsNamedInsideWhereTheNameFits) {
  qrun::listSchedule(*g.graph, *g.dist, 2, schedule);
  const std::string path = "src/" + std::string(300, 'x') + "/Module.cpp";
  // a's bar is 3/7 of 900 px, b's 2/7.
  const struct {
    std::string a, b;
    std::string shownA, shownB;
  } cases[] = {
      {"a", "b", "a", "b"},
      {path, std::string(70, 'W'), "", ""}, // checked below: shortened in the middle
  };
  for (const auto &c : cases) {
    std::string svg;
    qrun::appendGanttSvg(svg, *g.graph, schedule, [&](qrn::node n) {
      return n.id == 0 ? c.a : n.id == 1 ? c.b : "n" + std::to_string(n.id);
    });
    const std::vector<LaneStep> steps = laneSteps(parse(svg));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].title.rfind(c.a + ": start 0", 0), 0u); // whole in the tooltip
    EXPECT_EQ(steps[2].title.rfind(c.b + ": start 3", 0), 0u);
    if (!c.shownA.empty()) {
      EXPECT_EQ(steps[0].label, c.shownA);
      EXPECT_EQ(steps[2].label, c.shownB);
      continue;
    }
    const std::string &a = steps[0].label, &b = steps[2].label;
    EXPECT_EQ(a.substr(0, 4), "src/");
    EXPECT_EQ(a.substr(a.size() - 11), "/Module.cpp");
    EXPECT_NE(a.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_NE(b.find("\xE2\x80\xA6"), std::string::npos);
    // Each W of DejaVu Sans Bold is 12.1 px at 11 px: b's 257 px hold about 20 of them.
    EXPECT_GT(b.size(), 15u);
    EXPECT_LT(b.size(), 25u);
    EXPECT_LT(a.size(), 100u);
  }
}

TEST(GanttChartLanes, AStepTooShortForItsNameHasNoneAndAGroupIsOneBar) {
  // Steps drawn as a condensed group's members are: the same times on the same worker.
  qrn::test::SmallGraph g{5, {}, {10, 10, 0.05, 4, 0.5}};
  qrun::Schedule s;
  s.duration = {10, 10, 0.05, 4, 0.5};
  s.earliestStart = {0, 0, 10, 0, 0};
  s.earliestFinish = {10, 10, 10.05, 4, 0.5};
  s.latestStart = s.earliestStart;
  s.latestFinish = s.earliestFinish;
  s.slack = {0, 0, 0, 6.05, 9.55};
  s.critical = {true, true, true, false, false};
  s.totalDuration = 10.05;
  s.workers = 2;
  s.workerStart = {0, 0, 10, 0, 4};
  s.workerFinish = {10, 10, 10.05, 4, 4.5};
  s.worker = {1, 1, 1, 2, 2};
  s.makespan = 10.05;
  std::string svg;
  qrun::appendGanttSvg(svg, *g.graph, s, [](qrn::node n) {
    return n.id == 4 ? std::string("abcdefghijklmnop") : "step" + std::to_string(n.id);
  });
  const std::vector<LaneStep> steps = laneSteps(parse(svg));
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].title, "step0, step1: start 0, finish 10, worker 1, slack 0, critical");
  EXPECT_EQ(steps[0].label, "step0 +1");
  // 0.05 of 10.05 is 4.5 px: no room for a name, which the tooltip gives.
  EXPECT_EQ(steps[1].title, "step2: start 10, finish 10.05, worker 1, slack 0, critical");
  EXPECT_EQ(steps[1].label, "");
  EXPECT_EQ(steps[2].label, "step3");
  // 45 px hold an ellipsis and three letters of the name: too few to tell it by.
  EXPECT_EQ(steps[3].title, "abcdefghijklmnop: start 4, finish 4.5, worker 2, slack 9.55");
  EXPECT_EQ(steps[3].label, "");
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
