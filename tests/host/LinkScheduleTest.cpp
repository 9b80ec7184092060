// Schedules of tasks with the four link types, against the precedence diagramming method's
// forward and backward passes done by hand.
#include <algorithm>
#include <limits>
#include <ostream>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostSupport.h"
#include "ModelRun.h"
#include "Schedule.h"

namespace {

using qrun::LinkType;
// Short names for the four types, so that a link in the tables below fits on a line as {from, to,
// type, lag}.
constexpr LinkType FS = LinkType::FinishToStart, SS = LinkType::StartToStart,
                   FF = LinkType::FinishToFinish, SF = LinkType::StartToFinish;

// A link's place in its vector is its identity: TaskGraph makes edge i and type i from link i, and
// a refusal is checked against that number. A negative lag is a lead.
struct Link {
  unsigned int from, to;
  LinkType type;
  double lag;
};

/// The precedence diagramming method as textbooks give it, tasks in a topological order:
/// forward, a task starts at the latest time its links allow and not before 0; backward,
/// it finishes by the earliest time its links to later tasks allow, and by the end of the
/// project. Durations are fixed: start and finish move together.
qrun::Schedule textbookPasses(const std::vector<double> &duration, const std::vector<Link> &links) {
  const std::size_t n = duration.size();
  // waiting counts links, not predecessors, so two parallel links count twice. The loop below
  // takes one off per link, which lets a task become ready once and only after its last link is
  // seen.
  std::vector<unsigned int> order, waiting(n, 0);
  for (const Link &l : links)
    ++waiting[l.to];
  std::queue<unsigned int> ready;
  for (unsigned int i = 0; i < n; ++i)
    if (waiting[i] == 0)
      ready.push(i);
  // The front task is popped only after its links are walked, because the inner loop still
  // compares with ready.front().
  for (; !ready.empty(); ready.pop()) {
    order.push_back(ready.front());
    for (const Link &l : links)
      if (l.from == ready.front() && --waiting[l.to] == 0)
        ready.push(l.to);
  }
  // Tasks on or behind a cycle never reach a count of 0 and would be missing from the order. This
  // is an EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
  EXPECT_EQ(order.size(), n) << "the reference takes acyclic links";

  qrun::Schedule s;
  s.duration = duration;
  s.earliestStart.assign(n, 0);
  s.earliestFinish.assign(n, 0);
  for (const unsigned int b : order) {
    // Starting from 0 keeps a task from starting before the project: with SS and a lag of -3 after
    // a task at 0, the link allows -3 and the maximum stays 0.
    double es = 0;
    for (const Link &l : links) {
      if (l.to != b)
        continue;
      const unsigned int a = l.from;
      switch (l.type) {
      case FS:
        es = std::max(es, s.earliestFinish[a] + l.lag);
        break;
      case SS:
        es = std::max(es, s.earliestStart[a] + l.lag);
        break;
      case FF:
        // FF limits the successor's finish, so its own duration is taken off to get a start. With
        // durations 5 and 2 and a lag of 3, the start is 5 + 3 - 2 = 6 and the finish 8.
        es = std::max(es, s.earliestFinish[a] + l.lag - duration[b]);
        break;
      case SF:
        // SF also limits the finish, but counts from the predecessor's start. With durations 4 and
        // 3 and a lag of 5, the start is 0 + 5 - 3 = 2.
        es = std::max(es, s.earliestStart[a] + l.lag - duration[b]);
        break;
      }
    }
    s.earliestStart[b] = es;
    s.earliestFinish[b] = es + duration[b];
  }
  // The project ends with the latest finish of all tasks, which need not be that of a task without
  // successors. In everyTypeInAPlan task 1 ends at 15, while task 4 behind it ends at 14.
  s.totalDuration = 0;
  for (const double f : s.earliestFinish)
    s.totalDuration = std::max(s.totalDuration, f);
  s.latestStart.assign(n, 0);
  s.latestFinish.assign(n, 0);
  // In reverse order the latest times of all successors are final before a task reads them.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const unsigned int a = *it;
    // A task without links to later ones keeps the project's end as its latest finish.
    double lf = s.totalDuration;
    for (const Link &l : links) {
      if (l.from != a)
        continue;
      const unsigned int b = l.to;
      switch (l.type) {
      case FS:
        lf = std::min(lf, s.latestStart[b] - l.lag);
        break;
      case FF:
        lf = std::min(lf, s.latestFinish[b] - l.lag);
        break;
      case SS:
        // SS limits the start of this task, so its duration is added to get a finish. In
        // ssSuccessorOnTheCriticalPath task 2 may start at 1 at the latest, which gives task 0 a
        // latest finish of 1 - 1 + 2 = 2 and a latest start of 0.
        lf = std::min(lf, s.latestStart[b] - l.lag + duration[a]);
        break;
      case SF:
        // Here too the link holds the start: with durations 4 and 3 and a lag of 5 the successor
        // finishes by 5, so this task finishes by 5 - 5 + 4 = 4.
        lf = std::min(lf, s.latestFinish[b] - l.lag + duration[a]);
        break;
      }
    }
    s.latestFinish[a] = lf;
    s.latestStart[a] = lf - duration[a];
  }
  s.slack.resize(n);
  s.critical.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    s.slack[i] = s.latestStart[i] - s.earliestStart[i];
    // The tolerance grows with the project's length, but not below 1e-9, so rounding in the sums
    // doesn't make a critical task look slack.
    s.critical[i] = std::fabs(s.slack[i]) <= 1e-9 * std::max(1.0, s.totalDuration);
  }
  return s;
}

// The graph carries the lags as edge weights and has no place for the types, so they go alongside
// in the order of the links: types[i] belongs to edge i.
struct TaskGraph {
  qrn::test::SmallGraph graph;
  std::vector<LinkType> types;

  TaskGraph(const std::vector<double> &duration, const std::vector<Link> &links)
      : graph(static_cast<unsigned int>(duration.size()), edges(links), duration) {
    for (const Link &l : links)
      types.push_back(l.type);
  }

  // Static, as it is called while the graph member is still being built. It must keep the order of
  // the links, or the types would go to the wrong edges.
  static std::vector<qrn::test::WeightedEdge> edges(const std::vector<Link> &links) {
    std::vector<qrn::test::WeightedEdge> result;
    for (const Link &l : links)
      result.push_back({l.from, l.to, l.lag});
    return result;
  }
};

// Compares every field of the schedule task by task. A failed ASSERT leaves only this function, so
// a caller that loops goes on with its next plan; where tells which one failed.
void expectPasses(const std::vector<double> &duration, const std::vector<Link> &links,
                  const std::string &where) {
  TaskGraph g(duration, links);
  qrun::Schedule s;
  std::string message;
  ASSERT_TRUE(qrun::computeLinkedSchedule(*g.graph.graph, *g.graph.dist, g.graph.nodeWeights,
                                          g.types, qrn::test::runVessom, s, message))
      << where << ": " << message;
  const qrun::Schedule expected = textbookPasses(duration, links);
  const double scale = expected.totalDuration;
  EXPECT_TRUE(qrn::test::near(expected.totalDuration, s.totalDuration, scale)) << where;
  for (std::size_t i = 0; i < duration.size(); ++i) {
    const std::string at = where + ", task " + std::to_string(i);
    EXPECT_TRUE(qrn::test::near(expected.earliestStart[i], s.earliestStart[i], scale)) << at;
    EXPECT_TRUE(qrn::test::near(expected.earliestFinish[i], s.earliestFinish[i], scale)) << at;
    EXPECT_TRUE(qrn::test::near(expected.latestStart[i], s.latestStart[i], scale)) << at;
    EXPECT_TRUE(qrn::test::near(expected.latestFinish[i], s.latestFinish[i], scale)) << at;
    EXPECT_TRUE(qrn::test::near(expected.slack[i], s.slack[i], scale)) << at;
    // Compared exactly, unlike the times: a task is either critical or not.
    EXPECT_EQ(expected.critical[i], s.critical[i]) << at;
  }
}

// Tasks are numbered by their place in duration, and the links use those numbers.
struct Case {
  const char *name;
  std::vector<double> duration;
  std::vector<Link> links;
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

// The TEST_F tests below share this fixture but must not call GetParam(), which has a value only
// in a TEST_P.
class LinkSchedule : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override { qrn::test::loadVessom(); }
};

TEST_P(LinkSchedule, AgreesWithTheTextbookPasses) {
  expectPasses(GetParam().duration, GetParam().links, GetParam().name);
}

// The names become part of the test names, so gtest needs them unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkSchedule,
    ::testing::Values(
        Case{"finishToStart", {3, 2}, {{0, 1, FS, 0}}},
        Case{"finishToStartLag", {3, 2}, {{0, 1, FS, 4}}},
        Case{"finishToStartLead", {3, 2}, {{0, 1, FS, -1}}},
        Case{"startToStart", {5, 2}, {{0, 1, SS, 0}}},
        Case{"startToStartLag", {5, 2}, {{0, 1, SS, 2}}},
        // The lag would start the task before the project: it starts at 0.
        Case{"startToStartNegative", {5, 2}, {{0, 1, SS, -3}}},
        Case{"finishToFinish", {5, 2}, {{0, 1, FF, 0}}},
        Case{"finishToFinishLag", {5, 2}, {{0, 1, FF, 3}}},
        Case{"finishToFinishNegative", {5, 2}, {{0, 1, FF, -1}}},
        // A successor longer than its predecessor: FF would start it before 0.
        Case{"finishToFinishLongSuccessor", {2, 6}, {{0, 1, FF, 0}}},
        Case{"startToFinish", {4, 3}, {{0, 1, SF, 5}}},
        Case{"startToFinishZero", {4, 3}, {{0, 1, SF, 0}}},
        Case{"startToFinishNegative", {1, 3}, {{1, 0, SF, -1}}},
        // Two links between one pair: the tighter decides, forward and backward.
        Case{"parallelFsAndSs", {4, 2}, {{0, 1, FS, 0}, {0, 1, SS, 6}}},
        Case{"parallelSsAndFf", {6, 2}, {{0, 1, SS, 1}, {0, 1, FF, 2}}},
        Case{"parallelSameType", {3, 3}, {{0, 1, FS, 1}, {0, 1, FS, -2}}},
        // An SS successor that is short pulls its predecessor's latest start, not its finish.
        Case{"ssSuccessorOnTheCriticalPath", {2, 1, 9}, {{0, 1, FS, 0}, {0, 2, SS, 1}}},
        Case{"everyTypeInAPlan",
             {5, 10, 4, 3, 0, 2},
             {{0, 1, FS, 0},
              {1, 2, SS, 3},
              {0, 2, FS, 0},
              {1, 3, FF, -1},
              {2, 4, FS, 0},
              {3, 4, FS, 0},
              {1, 5, SF, 4}}},
        Case{"zeroDurations", {0, 0, 0}, {{0, 1, SS, 0}, {1, 2, FF, 0}}},
        Case{"noLinks", {3, 1, 2}, {}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Plans of 2 to 41 tasks from a fixed seed. Only the ends of randomDag's edges are used: types and
// lags are drawn here, the type first, as a braced list is evaluated from left to right. Whole
// numbers keep the sums exact, and durations of 0 bring in milestones.
TEST_F(LinkSchedule, RandomPlansAgreeWithTheTextbookPasses) {
  std::mt19937 random(1226);
  std::uniform_int_distribution<int> type(0, 3), whole(0, 6), lag(-4, 4);
  for (int round = 0; round < 40; ++round) {
    const unsigned int tasks = 2 + round;
    std::vector<Link> links;
    for (const qrn::test::WeightedEdge &e :
         qrn::test::randomDag(tasks, tasks * 3 / 2, random, true))
      links.push_back(
          {e.source, e.target, static_cast<LinkType>(type(random)), double(lag(random))});
    std::vector<double> duration(tasks);
    for (double &d : duration)
      d = whole(random);
    expectPasses(duration, links, "round " + std::to_string(round));
  }
}

TEST_F(LinkSchedule, ACycleOfLinksIsRefusedNamingItsTasks) {
  // b starts with a, c finishes with b, a waits for c: a cycle whatever the types.
  TaskGraph g({2, 3, 1, 4}, {{0, 1, SS, 0}, {1, 2, FF, 0}, {2, 0, FS, 1}, {2, 3, FS, 0}});
  qrun::ModelRunOptions options;
  options.weights = g.graph.dist;
  options.nodeWeights = g.graph.nodeWeights;
  options.schedule = true;
  options.linkTypes = &g.types;
  const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph.graph, options);
  ASSERT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Refused);
  EXPECT_EQ(result.outcome.message, "The Graph must be acyclic");
  std::vector<unsigned int> onCycle;
  for (const qrn::node n : result.cycle)
    onCycle.push_back(n.id);
  // A cycle can be told from any of its tasks on, so the ids are sorted first. Task 3 only follows
  // the cycle and must not be named.
  std::sort(onCycle.begin(), onCycle.end());
  EXPECT_EQ(onCycle, (std::vector<unsigned int>{0, 1, 2}));
}

TEST_F(LinkSchedule, WhatTheLinksRuleOutIsUnfit) {
  // Two links between one pair: edge 0 is FS and edge 1 is SF, so a refusal for the link type must
  // point to edge 1.
  TaskGraph g({2, 3}, {{0, 1, FS, 0}, {0, 1, SF, 1}});
  struct Refusal {
    bool reverse, condense;
    unsigned int workers;
    qrun::ScheduleProblem::Kind kind;
  };
  // Each row turns on a single option, so its refusal can only come from that one: reversing is
  // told as a matter of direction, workers and condensing as a matter of the link.
  for (const Refusal &r : {Refusal{true, false, 0, qrun::ScheduleProblem::Kind::Direction},
                           Refusal{false, false, 2, qrun::ScheduleProblem::Kind::Link},
                           Refusal{false, true, 0, qrun::ScheduleProblem::Kind::Link}}) {
    qrun::ModelRunOptions options;
    options.weights = g.graph.dist;
    options.nodeWeights = g.graph.nodeWeights;
    options.schedule = true;
    options.linkTypes = &g.types;
    options.reverse = r.reverse;
    options.condense = r.condense;
    options.workers = r.workers;
    const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph.graph, options);
    ASSERT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Unfit);
    EXPECT_EQ(result.scheduleProblem.kind, r.kind);
    if (r.kind == qrun::ScheduleProblem::Kind::Link) {
      EXPECT_EQ(result.scheduleProblem.edge.id, 1u); // the first that is not FS
      EXPECT_EQ(result.scheduleProblem.link, SF);
    }
  }
}

// The counterpart of the test above: link types are given together with workers, but all are FS,
// so the run is done and not unfit.
TEST_F(LinkSchedule, FinishToStartLinksWithLagsGoOnWorkers) {
  // a(2) -> b(3) with a lag of 1 on one worker: b starts at 3, as every FS link allows.
  TaskGraph g({2, 3}, {{0, 1, FS, 1}});
  qrun::ModelRunOptions options;
  options.weights = g.graph.dist;
  options.nodeWeights = g.graph.nodeWeights;
  options.schedule = true;
  options.linkTypes = &g.types;
  options.workers = 1;
  const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph.graph, options);
  ASSERT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Done) << result.outcome.message;
  EXPECT_EQ(result.schedule.workerStart, (std::vector<double>{0, 3}));
  EXPECT_EQ(result.schedule.makespan, 6);
}

} // namespace
