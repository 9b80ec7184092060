// The critical-path schedule from two runs of the plug-in, against the method done by hand.
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HostSupport.h"
#include "Schedule.h"

namespace {

using qrn::test::WeightedEdge;

// Stands for an unknown duration or lag in the table below.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Compares two schedules node by node; where names the case or round in each failure message.
void expectSameSchedule(const qrun::Schedule &expected, const qrun::Schedule &actual,
                        const std::string &where) {
  // The project's length scales every tolerance, because a slack is a difference of larger times:
  // it can be close to zero and still carry their rounding error.
  const double scale = expected.totalDuration;
  EXPECT_TRUE(qrn::test::near(expected.totalDuration, actual.totalDuration, scale)) << where;
  // A failure leaves only this helper, not the test that called it. The loop uses the same index
  // on all the other vectors, so they must be as long as earliestStart.
  ASSERT_EQ(actual.earliestStart.size(), expected.earliestStart.size()) << where;
  for (std::size_t i = 0; i < expected.earliestStart.size(); ++i) {
    const std::string at = where + ", node " + std::to_string(i);
    EXPECT_TRUE(qrn::test::near(expected.duration[i], actual.duration[i], scale)) << at;
    EXPECT_TRUE(qrn::test::near(expected.earliestStart[i], actual.earliestStart[i], scale)) << at;
    EXPECT_TRUE(qrn::test::near(expected.earliestFinish[i], actual.earliestFinish[i], scale)) << at;
    EXPECT_TRUE(qrn::test::near(expected.latestStart[i], actual.latestStart[i], scale)) << at;
    EXPECT_TRUE(qrn::test::near(expected.latestFinish[i], actual.latestFinish[i], scale)) << at;
    EXPECT_TRUE(qrn::test::near(expected.slack[i], actual.slack[i], scale)) << at;
    // A flag has no tolerance: both sides must reach the same decision, even where the slack is
    // only rounding error.
    EXPECT_EQ(expected.critical[i], actual.critical[i]) << at;
  }
}

// A table row has no expected values; they come from referenceSchedule on the same input.
struct Case {
  const char *name;
  unsigned int nodes;
  std::vector<WeightedEdge> edges; // weights are the lags
  std::vector<double> durations;   // empty: no durations at all
};

/// The case as gtest lists it and names it in a failure: its name, not its bytes.
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

// Inside this namespace the fixture's name is Schedule too, so the result type has to be written
// qrun::Schedule. SetUp loads the plug-in before each test, because computeSchedule is handed
// runVessom to do its runs.
class Schedule : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override { qrn::test::loadVessom(); }
};

TEST_P(Schedule, AgreesWithForwardAndBackwardPasses) {
  const Case &c = GetParam();
  qrn::test::SmallGraph g(c.nodes, c.edges, c.durations);
  qrun::Schedule schedule;
  std::string message;
  ASSERT_TRUE(qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom,
                                    schedule, message))
      << message;
  // The reference takes one duration per node, so a case without durations is checked as if each
  // were 0.
  const std::vector<double> durations =
      c.durations.empty() ? std::vector<double>(c.nodes, 0) : c.durations;
  expectSameSchedule(qrn::test::referenceSchedule(c.nodes, c.edges, durations), schedule, c.name);
}

// A lag counts from the finish of one step to the start of the next. In "lagsAndDurations" node 0
// finishes at 1, node 1 runs from 1 + 2 = 3 to 4, and node 2 from 4 + 1 = 5 to 6. In
// "lagsOnlyActivityOnArrow" the way through node 1 takes 4 + 2 = 6 and the one through node 2
// takes 1 + 3 = 4. In "parallelEdges" the longer lag decides: 1 + 3 = 4 is the earliest start of
// node 1.
INSTANTIATE_TEST_SUITE_P(
    Table, Schedule,
    ::testing::Values(
        Case{"chain", 3, {{0, 1, 0}, {1, 2, 0}}, {2, 3, 4}},
        Case{"diamond", 4, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}, {3, 2, 4, 1}},
        Case{"tiedCriticalPaths", 4, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}, {1, 5, 5, 1}},
        Case{"lagsOnlyActivityOnArrow", 4, {{0, 1, 4}, {1, 3, 2}, {0, 2, 1}, {2, 3, 3}}, {}},
        Case{"lagsAndDurations", 3, {{0, 1, 2}, {0, 2, 0}, {1, 2, 1}}, {1, 1, 1}},
        Case{"zeroDurations", 3, {{0, 1, 0}, {1, 2, 0}}, {0, 0, 0}},
        Case{"negativeDuration", 3, {{0, 1, 0}, {0, 2, 0}}, {2, -1, 1}},
        Case{"negativeLagOverlapsSteps", 2, {{0, 1, -3}}, {5, 2}},
        Case{"lagBeforeTheProjectStart", 2, {{0, 1, -5}}, {1, 1}},
        Case{"nanDuration", 4, {{0, 1, 0}, {1, 3, 0}, {0, 2, 0}, {2, 3, 0}}, {1, nan, 2, 1}},
        Case{"nanLag", 3, {{0, 1, nan}, {0, 2, 1}}, {1, 4, 1}},
        Case{"isolatedSteps", 3, {}, {3, 1, 2}}, Case{"singleStep", 1, {}, {5}},
        Case{"emptyGraph", 0, {}, {}}, Case{"parallelEdges", 2, {{0, 1, 1}, {0, 1, 3}}, {1, 1}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// The numbers are written out here, so this test still holds the schedule to account if
// referenceSchedule itself changes.
TEST_F(Schedule, ADiamondByHand) {
  // a(3) before b(2) and c(4), both before d(1): a, c and d are critical, b has 2 to spare.
  qrn::test::SmallGraph g(4, {{0, 1, 0}, {0, 2, 0}, {1, 3, 0}, {2, 3, 0}}, {3, 2, 4, 1});
  qrun::Schedule s;
  std::string message;
  ASSERT_TRUE(
      qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom, s, message));
  // The longest way is a, c, d: 3 + 4 + 1 = 8.
  EXPECT_EQ(s.totalDuration, 8);
  EXPECT_EQ(s.earliestStart, (std::vector<double>{0, 3, 3, 7}));
  EXPECT_EQ(s.earliestFinish, (std::vector<double>{3, 5, 7, 8}));
  // Worked back from the end: d starts at 8 - 1 = 7, b at 7 - 2 = 5, c at 7 - 4 = 3, and a must
  // finish by the earlier of 5 and 3, so it starts at 3 - 3 = 0.
  EXPECT_EQ(s.latestStart, (std::vector<double>{0, 5, 3, 7}));
  EXPECT_EQ(s.latestFinish, (std::vector<double>{3, 7, 7, 8}));
  EXPECT_EQ(s.slack, (std::vector<double>{0, 2, 0, 0}));
  EXPECT_EQ(s.critical, (std::vector<bool>{true, false, true, true}));
}

TEST_F(Schedule, RandomDagsAgreeWithForwardAndBackwardPasses) {
  // A fixed seed makes a failing round come up again on the next run.
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> real(0, 20);
  std::uniform_int_distribution<int> whole(0, 4);
  for (int round = 0; round < 40; ++round) {
    // Whole numbers make ties on the critical path likely; fractions give rounding.
    const bool integral = round % 2 == 0;
    // Runs from 2 nodes in round 0 to 80 in round 39.
    const unsigned int nodes = 2 + round * 2;
    const std::vector<WeightedEdge> edges =
        qrn::test::randomDag(nodes, nodes * 3 / 2, random, integral);
    std::vector<double> durations(nodes);
    // Whole durations include 0 and 4, so steps without length come up as well.
    for (double &d : durations)
      d = integral ? whole(random) : real(random);
    qrn::test::SmallGraph g(nodes, edges, durations);
    qrun::Schedule schedule;
    std::string message;
    ASSERT_TRUE(qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom,
                                      schedule, message))
        << message;
    expectSameSchedule(qrn::test::referenceSchedule(nodes, edges, durations), schedule,
                       "round " + std::to_string(round));
  }
}

// With reversed, the schedule (and the one on workers) is the reversed graph's, read off the
// graph as it is.
TEST_F(Schedule, ReversedIsTheScheduleOfTheReversedGraph) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> whole(0, 4);
  for (int round = 0; round < 20; ++round) {
    const unsigned int nodes = 3 + round * 3;
    const std::vector<WeightedEdge> edges = qrn::test::randomDag(nodes, nodes * 2, random, true);
    // Only the ends are swapped: edge i keeps its index and lag, and the nodes keep their ids, so
    // results on g and r can be compared without any mapping.
    std::vector<WeightedEdge> turned = edges;
    for (WeightedEdge &e : turned)
      std::swap(e.source, e.target);
    std::vector<double> durations(nodes);
    for (double &d : durations)
      d = whole(random);
    qrn::test::SmallGraph g(nodes, edges, durations), r(nodes, turned, durations);
    qrun::Schedule schedule, expected;
    std::string message;
    // The last argument asks for the reversed schedule on g; the call on r leaves it out, since r
    // is already turned.
    ASSERT_TRUE(qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom,
                                      schedule, message, true))
        << message;
    ASSERT_TRUE(qrun::computeSchedule(*r.graph, *r.dist, r.nodeWeights, qrn::test::runVessom,
                                      expected, message))
        << message;
    const std::string where = "round " + std::to_string(round);
    // Checked against the reference on the turned edges rather than against expected, so a mistake
    // common to both computeSchedule calls would still show.
    expectSameSchedule(qrn::test::referenceSchedule(nodes, turned, durations), schedule, where);
    // Works on the schedule computed above and fills in its worker fields, so it must come after
    // computeSchedule and be given the same direction.
    qrun::listSchedule(*g.graph, *g.dist, 3, schedule, true);
    qrun::listSchedule(*r.graph, *r.dist, 3, expected);
    // Compared exactly: lags and durations are whole numbers, and ties between steps must be
    // settled the same way in both directions.
    EXPECT_EQ(schedule.workerStart, expected.workerStart) << where;
    EXPECT_EQ(schedule.worker, expected.worker) << where;
    EXPECT_EQ(schedule.makespan, expected.makespan) << where;
  }
}

TEST_F(Schedule, RoundingOnTheCriticalPathStaysCritical) {
  // 0.1 + 0.2 forward and backward round differently; the tolerance keeps both critical.
  qrn::test::SmallGraph g(3, {{0, 1, 0}, {1, 2, 0}}, {0.1, 0.2, 0.3});
  qrun::Schedule s;
  std::string message;
  ASSERT_TRUE(
      qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom, s, message));
  // Forward, 0.1 + 0.2 + 0.3 comes to 0.6000000000000001; added from the back it comes to 0.6. A
  // plain test for zero slack could miss a critical step.
  EXPECT_EQ(s.critical, (std::vector<bool>{true, true, true}));
  // Exact zeros, and latest starts equal to the earliest: the rounding error has to be removed
  // from the results, not just ignored when the flags are set.
  EXPECT_EQ(s.slack, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(s.latestStart, s.earliestStart);
}

TEST_F(Schedule, ACycleIsRefusedWithThePluginsMessage) {
  // A cycle of two nodes, then a self-loop beside an isolated node.
  for (const std::vector<WeightedEdge> &edges :
       {std::vector<WeightedEdge>{{0, 1, 1}, {1, 0, 1}}, std::vector<WeightedEdge>{{0, 0, 1}}}) {
    qrn::test::SmallGraph g(2, edges, {1, 1});
    qrun::Schedule s;
    std::string message;
    EXPECT_FALSE(
        qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom, s, message));
    // The plug-in's text must arrive unchanged through the message argument.
    EXPECT_EQ(message, "The Graph must be acyclic");
  }
}

TEST_F(Schedule, LeavesTheGraphAndItsWeightsAlone) {
  qrn::test::SmallGraph g(2, {{0, 1, 3}}, {1, 2});
  qrun::Schedule s;
  std::string message;
  ASSERT_TRUE(
      qrun::computeSchedule(*g.graph, *g.dist, g.nodeWeights, qrn::test::runVessom, s, message));
  // The lag must read 3 again after the call, whatever the runs needed in "dist".
  EXPECT_EQ(g.dist->getEdgeValue(qrn::edge(0)), 3);
  EXPECT_EQ(g.graph->numberOfNodes(), 2u);
  // The graph must still be its own root, and the node count above shows that no helper nodes stay
  // behind.
  EXPECT_EQ(g.graph->getRoot(), g.graph.get());
  // Duration 1, lag 3 and duration 2 add up to 6.
  EXPECT_EQ(s.totalDuration, 6);
}

} // namespace
