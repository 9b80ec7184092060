// A run with the model around the plug-in on a bare graph: node weights, reversing,
// condensing, the heaviest path, the schedule and what a refusal tells of the cycles.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HostSupport.h"
#include "ModelRun.h"

namespace {

using qrn::test::WeightedEdge;

// NaN is unequal even to itself, so a check on a value that may be NaN has to ask std::isnan and
// can't compare.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Keeps the order of the nodes, so a comparison of ids checks their order as well.
std::vector<unsigned int> ids(const std::vector<qrn::node> &nodes) {
  std::vector<unsigned int> result;
  for (const qrn::node n : nodes)
    result.push_back(n.id);
  return result;
}

// Works on its own copy. Only the ends are swapped, so each edge keeps its place, and with it its
// id and weight.
std::vector<WeightedEdge> reversed(std::vector<WeightedEdge> edges) {
  for (WeightedEdge &e : edges)
    std::swap(e.source, e.target);
  return edges;
}

// Edge i of the graph is edges[i]; the checks after the run rely on that to find ends and weights
// by id.
struct Case {
  const char *name;
  unsigned int nodes;
  std::vector<WeightedEdge> edges;
  std::vector<double> weights; // node weights; empty: none
  bool reverse;
};

/// The case as gtest lists it and names it in a failure: its name, not its bytes.
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

// gtest calls this once for the table of cases and once more for the TEST_F tests, which form a
// suite of their own, so loadVessom() runs more than once in a process.
class ModelRunTest : public ::testing::TestWithParam<Case> {
protected:
  static void SetUpTestSuite() { qrn::test::loadVessom(); }
};

// Runs one case three ways, directly, through the walk-ordered copy and with the edges left to
// that copy, and holds the last two to the results of the first. The first is checked against the
// reference.
TEST_P(ModelRunTest, ValuesAndPathMatchTheReferenceAndLeaveTheGraphAlone) {
  const Case &c = GetParam();
  qrn::test::SmallGraph g(c.nodes, c.edges, c.weights);
  // Without node weights each node counts 0, so the reference and the path's sum below need no
  // second form.
  const std::vector<double> weights =
      c.weights.empty() ? std::vector<double>(c.nodes, 0.0) : c.weights;
  // The reference knows no reversing, so it gets the edges turned round. In NodeWeights node 0 has
  // 1 + max(1 + 5, 0 + 4.5) = 7; reversed, node 3 has 2.5 + 0 + 3 = 5.5.
  const std::vector<double> expected =
      qrn::test::referenceNodeWeighted(c.nodes, c.reverse ? reversed(c.edges) : c.edges, weights);
  qrun::ModelRunOptions options;
  options.nodeWeights = g.nodeWeights;
  options.reverse = c.reverse;
  options.path = true;
  const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph, options);
  ASSERT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Done) << result.outcome.message;
  for (unsigned int n = 0; n < c.nodes; ++n)
    EXPECT_DOUBLE_EQ(result.values[n], expected[n]) << "node " << n;
  // The path: along edges of the graph in its own direction, its total the best value.
  double total = 0;
  // Adds the path up anew from its parts: pathWeights[k - 1] is the edge between steps k - 1 and
  // k, so there is one weight fewer than steps. Without condensing a step is a single node.
  for (std::size_t k = 0; k < result.pathSteps.size(); ++k) {
    ASSERT_EQ(result.pathSteps[k].size(), 1u);
    total += weights[result.pathSteps[k][0].id];
    if (k > 0)
      total += result.pathWeights[k - 1];
  }
  EXPECT_DOUBLE_EQ(total, result.pathTotal);
  // The heaviest path must reach the best value of any node. In IdsAgainstTheWalk that is node 4
  // with 3 + 7 + 0.5 = 10.5, ahead of node 3 with 8.5.
  EXPECT_DOUBLE_EQ(result.pathTotal, *std::max_element(expected.begin(), expected.end()));
  for (std::size_t i = 0; i < c.edges.size(); ++i)
    EXPECT_EQ(g.dist->getEdgeValue(qrn::edge(static_cast<unsigned int>(i))), c.edges[i].weight);

  // The same run through the copy numbered for the walk, which large graphs get.
  options.walkOrderFromEdges = 0;
  const qrun::ModelResult ordered = qrun::runModel("Vessom", *g.graph, options);
  ASSERT_EQ(ordered.outcome.status, qrun::MetricOutcome::Status::Done);
  // Compared exactly, not within rounding: the copy may number the nodes otherwise, but must give
  // the same values in the graph's own numbering.
  EXPECT_EQ(ordered.values, result.values);
  EXPECT_EQ(ordered.pathEdges, result.pathEdges);
  EXPECT_EQ(ordered.pathSteps, result.pathSteps);
  EXPECT_EQ(ordered.pathWeights, result.pathWeights);
  // A caller that reads no edge after the run leaves them to the copy: the same results.
  qrn::test::SmallGraph lent(c.nodes, c.edges, c.weights);
  // This run needs a graph of its own, since its edges are not given back and the checks at the
  // end still read those of g. The node weights must come from the same graph.
  options.nodeWeights = lent.nodeWeights;
  options.giveBackEdges = false;
  const qrun::ModelResult left = qrun::runModel("Vessom", *lent.graph, options);
  ASSERT_EQ(left.outcome.status, qrun::MetricOutcome::Status::Done);
  EXPECT_EQ(left.values, result.values);
  EXPECT_EQ(left.pathSteps, result.pathSteps);
  EXPECT_EQ(left.pathWeights, result.pathWeights);
  // The path's edges are not mapped back, unless kept for the edges' own weights.
  if (c.weights.empty() && !c.edges.empty())
    EXPECT_TRUE(left.pathEdges.empty());
  else
    EXPECT_EQ(left.pathEdges, result.pathEdges);
  // The graph lent the copy its edges and weights, and has them back as they were.
  ASSERT_EQ(g.graph->numberOfEdges(), c.edges.size());
  // Ids, ends and weights are all checked, because edges put back in another order would leave the
  // count right and every id wrong.
  for (std::size_t i = 0; i < c.edges.size(); ++i) {
    const qrn::edge e(static_cast<unsigned int>(i));
    EXPECT_EQ(g.graph->edgeSource(e).id, c.edges[i].source) << "edge " << i;
    EXPECT_EQ(g.graph->edgeTarget(e).id, c.edges[i].target) << "edge " << i;
    EXPECT_EQ(g.dist->getEdgeValue(e), c.edges[i].weight) << "edge " << i;
  }
}

// The copy may list a node's edges in another order than the graph, so a tie settled by the copy's
// order could give another path. The path also goes on from 3 to 2 over an edge of weight 0.
TEST_F(ModelRunTest, TiesOnThePathGoToTheFirstEdgeWhateverTheNumbering) {
  // From 0 both edges lead to a path of 1: the file's first, 0 -> 3, is the path's.
  qrn::test::SmallGraph g(4, {{0, 3, 1}, {0, 1, 1}, {1, 2, 0}, {3, 2, 0}});
  // A threshold of 0 sends even this small graph through the copy, and one of 1 << 30 keeps it
  // off.
  for (const unsigned int walkOrderFrom : {0u, 1u << 30}) {
    qrun::ModelRunOptions options;
    options.path = true;
    options.pathFrom = qrn::node(0);
    options.walkOrderFromEdges = walkOrderFrom;
    const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph, options);
    ASSERT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Done);
    EXPECT_EQ(result.pathEdges, (std::vector<qrn::edge>{qrn::edge(0), qrn::edge(3)}))
        << "walk order from " << walkOrderFrom << " edges";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelRunTest,
    ::testing::Values(
        Case{"Chain", 3, {{0, 1, 2}, {1, 2, 3}}, {}, false},
        Case{"ChainReversed", 3, {{0, 1, 2}, {1, 2, 3}}, {}, true},
        Case{"NodeWeights", 4, {{0, 1, 1}, {0, 2, 0}, {2, 3, 0}}, {1, 5, 2, 2.5}, false},
        Case{"NodeWeightsReversed", 4, {{0, 1, 1}, {0, 2, 0}, {2, 3, 0}}, {1, 5, 2, 2.5}, true},
        Case{"NegativeAndZero", 3, {{0, 1, 0}, {1, 2, 0}}, {-1, 0, -2}, false},
        // Numbered against the walk: the copy's ids differ from the graph's.
        Case{"IdsAgainstTheWalk",
             5,
             {{3, 1, 1}, {3, 2, 2}, {1, 0, 1}, {2, 0, 4}, {4, 0, 7}},
             {0.5, 1, 2, 0, 3},
             false},
        Case{"IdsAgainstTheWalkReversed",
             5,
             {{3, 1, 1}, {3, 2, 2}, {1, 0, 1}, {2, 0, 4}, {4, 0, 7}},
             {},
             true}),
    [](const auto &info) { return std::string(info.param.name); });

// Weights given apart from the graph's own are the ones the plug-in reads, on a copy that
// has them or on the walk-ordered one, with every option; the graph keeps its own.
TEST_F(ModelRunTest, WeightsGivenAreReadInsteadOfTheGraphsOwn) {
  // The graph's own weights are all 100, far above the chosen ones, so a single one read by
  // mistake shows in the sums.
  qrn::test::SmallGraph g(3, {{0, 1, 100}, {1, 2, 100}, {0, 2, 100}}, {1, 2, 4});
  qrn::DoubleProperty chosen(g.graph.get());
  chosen.setEdgeValue(qrn::edge(0), 1);
  chosen.setEdgeValue(qrn::edge(1), 2);
  chosen.setEdgeValue(qrn::edge(2), 5);
  // The values follow from the chosen weights 1, 2 and 5. Plain: node 0 has max(1 + 2, 5) = 5.
  // With node weights 1, 2 and 4: node 1 has 2 + 2 + 4 = 8 and node 0 has 1 + max(1 + 8, 5 + 4) =
  // 10. The last row turns on all three options together.
  const struct {
    const char *name;
    bool reverse, condense, nodeWeights;
    std::vector<double> values;
  } cases[] = {
      {"Plain", false, false, false, {5, 2, 0}},
      {"Reversed", true, false, false, {0, 1, 5}},
      {"Condensed", false, true, false, {5, 2, 0}},
      {"NodeWeights", false, false, true, {10, 8, 4}},
      {"NodeWeightsReversed", true, true, true, {1, 4, 10}},
  };
  for (const auto &c : cases)
    for (const unsigned int walkOrderFrom : {0u, 1u << 30}) {
      SCOPED_TRACE(std::string(c.name) + (walkOrderFrom == 0 ? ", walk-ordered" : ""));
      qrun::ModelRunOptions options;
      options.weights = &chosen;
      options.reverse = c.reverse;
      options.condense = c.condense;
      options.nodeWeights = c.nodeWeights ? g.nodeWeights : nullptr;
      options.path = true;
      options.walkOrderFromEdges = walkOrderFrom;
      const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph, options);
      ASSERT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Done) << result.outcome.message;
      EXPECT_EQ(result.values, c.values);
      // Both sets must survive the run: the graph's weight is not overwritten by the chosen one,
      // nor the other way round.
      EXPECT_EQ(g.dist->getEdgeValue(qrn::edge(0)), 100);
      EXPECT_EQ(chosen.getEdgeValue(qrn::edge(0)), 1);
    }
}

TEST_F(ModelRunTest, CondensingGivesEveryMemberItsGroupsValueAndPathStep) {
  // 0 -> {1, 2} -> 3, the group's weight 2 + 3.
  qrn::test::SmallGraph g(4, {{0, 1, 1}, {1, 2, 0}, {2, 1, 0}, {2, 3, 4}}, {1, 2, 3, 0.5});
  qrun::ModelRunOptions options;
  options.nodeWeights = g.nodeWeights;
  options.condense = true;
  options.path = true;
  const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph, options);
  ASSERT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Done) << result.outcome.message;
  // The group has 5 + 4 + 0.5 = 9.5, which nodes 1 and 2 both get, and node 0 has 1 + 1 + 9.5 =
  // 11.5. The values stay indexed by the graph's nodes, not by groups.
  EXPECT_EQ(result.values, (std::vector<double>{11.5, 9.5, 9.5, 0.5}));
  EXPECT_EQ(result.mergedGroups, 1u);
  ASSERT_EQ(result.pathSteps.size(), 3u);
  EXPECT_EQ(ids(result.pathSteps[1]), (std::vector<unsigned int>{1, 2}));
  // Only edges between steps are listed; those inside the group, 1 -> 2 and 2 -> 1, are no part of
  // the path.
  EXPECT_EQ(result.pathWeights, (std::vector<double>{1, 4}));
}

TEST_F(ModelRunTest, CondensingAGraphWithoutCyclesChangesNothing) {
  // Ties among the edges out of 0 and 1, parallel edges, node weights: the path and the
  // values must be those of the run without condense, on the copy for the walk and off it,
  // either way round.
  const std::vector<WeightedEdge> edges{{0, 2, 1}, {0, 1, 0}, {1, 2, 1}, {1, 3, 1},
                                        {2, 4, 2}, {3, 4, 2}, {3, 4, 1}, {5, 0, 0.5}};
  // Node 1 has a real tie: over 2 and over 3 it gets 1 + 4 = 5 more, where 3 takes the heavier of
  // its two parallel edges to 4. Condensing must settle the tie the same way.
  qrn::test::SmallGraph g(6, edges, {1, 1, 0, 0, 2, 0});
  for (const bool reverse : {false, true})
    for (const unsigned int walkOrderFrom : {1u, qrun::WalkOrderFromEdges}) {
      SCOPED_TRACE(std::string(reverse ? "reverse, " : "") + "walk order from " +
                   std::to_string(walkOrderFrom));
      qrun::ModelRunOptions options;
      options.nodeWeights = g.nodeWeights;
      options.path = true;
      options.reverse = reverse;
      options.walkOrderFromEdges = walkOrderFrom;
      // Both runs share one set of options and differ only in condense, so a difference between
      // them comes from condensing.
      const qrun::ModelResult plain = qrun::runModel("Vessom", *g.graph, options);
      options.condense = true;
      const qrun::ModelResult condensed = qrun::runModel("Vessom", *g.graph, options);
      ASSERT_EQ(condensed.outcome.status, qrun::MetricOutcome::Status::Done);
      EXPECT_EQ(condensed.values, plain.values);
      // Groups of a single node don't count as merged.
      EXPECT_EQ(condensed.mergedGroups, 0u);
      EXPECT_EQ(condensed.stepOf, plain.stepOf);
      ASSERT_EQ(condensed.pathSteps.size(), plain.pathSteps.size());
      for (std::size_t i = 0; i < plain.pathSteps.size(); ++i)
        EXPECT_EQ(ids(condensed.pathSteps[i]), ids(plain.pathSteps[i]));
      EXPECT_EQ(condensed.pathWeights, plain.pathWeights);
      EXPECT_EQ(condensed.pathEdges, plain.pathEdges);
      EXPECT_EQ(condensed.pathStepGroups, plain.pathStepGroups);
      EXPECT_EQ(condensed.pathNodeWeights, plain.pathNodeWeights);
    }
}

TEST_F(ModelRunTest, ARefusalNamesOneCycleAndEveryGroup) {
  // Two groups, {0, 1} and {2, 3, 4}. The loop 4 -> 4 lies inside the second and adds no group of
  // its own.
  qrn::test::SmallGraph g(5, {{0, 1, 1}, {1, 0, 1}, {2, 3, 1}, {3, 4, 1}, {4, 2, 1}, {4, 4, 1}});
  const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph, {});
  EXPECT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Refused);
  // Which cycle is named is left open; the groups are checked in full, the larger one first
  // although its ids are higher.
  EXPECT_FALSE(result.cycle.empty());
  ASSERT_EQ(result.cycleGroups.groups.size(), 2u);
  EXPECT_EQ(ids(result.cycleGroups.groups[0]), (std::vector<unsigned int>{2, 3, 4}));
  EXPECT_EQ(ids(result.cycleGroups.groups[1]), (std::vector<unsigned int>{0, 1}));
}

// By hand: 0 runs from 0 to 3, 1 from 4 to 9 after its lag, 2 from 3 to 4, and 3 from 9 to 11.
// Step 2 could finish as late as 9 - 2 = 7, so it has a slack of 3 and the others are critical.
TEST_F(ModelRunTest, TheScheduleIsTheCriticalPathMethods) {
  const std::vector<WeightedEdge> edges{{0, 1, 1}, {0, 2, 0}, {1, 3, 0}, {2, 3, 2}};
  const std::vector<double> durations{3, 5, 1, 2};
  qrn::test::SmallGraph g(4, edges, durations);
  qrun::ModelRunOptions options;
  options.nodeWeights = g.nodeWeights;
  options.schedule = true;
  const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph, options);
  ASSERT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Done) << result.outcome.message;
  const qrun::Schedule expected = qrn::test::referenceSchedule(4, edges, durations);
  EXPECT_EQ(result.schedule.earliestStart, expected.earliestStart);
  EXPECT_EQ(result.schedule.latestFinish, expected.latestFinish);
  EXPECT_EQ(result.schedule.critical, expected.critical);
  EXPECT_EQ(result.schedule.totalDuration, expected.totalDuration);
}

// The plug-in leaves NaN sums out; the run counts the weights on the graph given, whatever
// the model makes of it, for a host to tell.
TEST_F(ModelRunTest, NaNWeightsAreCountedOnTheGraphGiven) {
  // The NaN edge 2 -> 1 closes a cycle with 1 -> 2. Condensing takes it into a group, yet it must
  // still be counted.
  const std::vector<WeightedEdge> edges{{0, 1, nan}, {1, 2, 1}, {2, 1, nan}, {2, 3, nan}};
  qrn::test::SmallGraph g(4, edges, {1, nan, 2, 0});
  for (const bool condense : {false, true}) {
    qrun::ModelRunOptions options;
    options.condense = condense;
    options.nodeWeights = g.nodeWeights;
    const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph, options);
    // The cycle makes the run without condense a refusal, and the counts must be there all the
    // same.
    ASSERT_EQ(result.outcome.status,
              condense ? qrun::MetricOutcome::Status::Done : qrun::MetricOutcome::Status::Refused);
    EXPECT_EQ(result.nanEdges, 3u) << condense;
    EXPECT_EQ(result.nanNodes, 1u) << condense;
  }
  const qrun::ModelResult plain = qrun::runModel("Vessom", *g.graph, {});
  EXPECT_EQ(plain.nanEdges, 3u);
  EXPECT_EQ(plain.nanNodes, 0u); // no node weights given
}

using Kind = qrun::ScheduleProblem::Kind;

// One set of times and what the run should say of it. at is the first bad node or edge, while
// badDurations and badLags count all bad ones, whichever kind is told of.
struct Timing {
  const char *name;
  std::vector<double> durations; // empty: none, every step takes 0
  std::vector<double> lags;      // of the chain 0 -> 1 -> 2
  bool condense;
  Kind kind;
  unsigned int at; // the node or the edge told of
  std::size_t badDurations, badLags;
};

void PrintTo(const Timing &c, std::ostream *os) {
  *os << c.name;
}

// A fixture of its own, because the parameter type differs from that of ModelRunTest.
class ScheduleTimes : public ::testing::TestWithParam<Timing> {
protected:
  static void SetUpTestSuite() { qrn::test::loadVessom(); }
};

// Times that no schedule can use must end the run as Unfit, with the node or edge named as the
// given graph numbers it and no schedule filled in.
TEST_P(ScheduleTimes, AreCheckedBeforeTheScheduleIsComputed) {
  const Timing &c = GetParam();
  // With condense, 1 and 2 are one group: its duration would be their sum.
  std::vector<WeightedEdge> edges{{0, 1, c.lags[0]}, {1, 2, c.lags[1]}};
  // Added last, so the chain's edges keep the ids 0 and 1 that the table uses. It makes a cycle,
  // which only a run with condense accepts.
  if (c.condense)
    edges.push_back({2, 1, 0});
  qrn::test::SmallGraph g(3, edges, c.durations);
  qrun::ModelRunOptions options;
  options.nodeWeights = g.nodeWeights;
  options.schedule = true;
  options.condense = c.condense;
  const qrun::ModelResult result = qrun::runModel("Vessom", *g.graph, options);
  const qrun::ScheduleProblem &problem = result.scheduleProblem;
  EXPECT_EQ(problem.kind, c.kind);
  if (c.kind == Kind::None) {
    EXPECT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Done);
    // A condensed schedule has one entry per group: {0} and {1, 2} make 2 where the plain chain
    // has 3.
    EXPECT_EQ(result.schedule.duration.size(), c.condense ? 2u : 3u);
    return;
  }
  EXPECT_EQ(result.outcome.status, qrun::MetricOutcome::Status::Unfit);
  // The message names what the kind says: a node for a bad duration, an edge for a bad lag.
  EXPECT_NE(result.outcome.message.find(c.kind == Kind::Duration ? "node " : "the edge "),
            std::string::npos)
      << result.outcome.message;
  EXPECT_TRUE(result.schedule.duration.empty());    // nothing computed
  EXPECT_EQ(result.nanEdges + result.nanNodes, 0u); // refused, not told of
  // Both counts are checked for either kind: DurationsBeforeLags expects one of each, though only
  // the duration is named.
  EXPECT_EQ(problem.badDurations, c.badDurations);
  EXPECT_EQ(problem.badLags, c.badLags);
  if (c.kind == Kind::Duration) {
    EXPECT_EQ(problem.node.id, c.at);
    // A NaN would fail the comparison with itself, so it is asked for first.
    EXPECT_TRUE(std::isnan(problem.value) || problem.value == c.durations[c.at]);
  } else {
    EXPECT_EQ(problem.edge.id, c.at);
    EXPECT_EQ(problem.source.id, edges[c.at].source);
    EXPECT_EQ(problem.target.id, edges[c.at].target);
  }
}

// A duration must be finite and not below 0, where -0.0 counts as 0. A lag must be finite but may
// be negative. TheFirstOfSeveral has NaN at node 1 and -1 at node 2, so it names node 1 and counts
// 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleTimes,
    ::testing::Values(
        Timing{"Durations", {1, 0, 2}, {0, 0}, false, Kind::None, 0, 0, 0},
        Timing{"MinusZeroIsZero", {1, -0.0, 2}, {0, 0}, false, Kind::None, 0, 0, 0},
        Timing{"NoDurations", {}, {3, 1}, false, Kind::None, 0, 0, 0},
        Timing{"ANegativeLagIsALead", {5, 1, 1}, {-2, -10}, false, Kind::None, 0, 0, 0},
        Timing{"NaNDuration", {1, nan, 2}, {0, 0}, false, Kind::Duration, 1, 1, 0},
        Timing{"InfiniteDuration", {inf, 1, 2}, {0, 0}, false, Kind::Duration, 0, 1, 0},
        Timing{"MinusInfiniteDuration", {1, 1, -inf}, {0, 0}, false, Kind::Duration, 2, 1, 0},
        Timing{"NegativeDuration", {1, -0.5, 2}, {0, 0}, false, Kind::Duration, 1, 1, 0},
        Timing{"TheFirstOfSeveral", {1, nan, -1}, {0, 0}, false, Kind::Duration, 1, 2, 0},
        Timing{"NaNLag", {1, 1, 1}, {0, nan}, false, Kind::Lag, 1, 0, 1},
        Timing{"InfiniteLag", {}, {inf, 0}, false, Kind::Lag, 0, 0, 1},
        Timing{"MinusInfiniteLag", {1, 1, 1}, {-inf, -inf}, false, Kind::Lag, 0, 0, 2},
        Timing{"DurationsBeforeLags", {1, 1, nan}, {nan, 0}, false, Kind::Duration, 2, 1, 1},
        // Told of by the member, before the group's sum hides it.
        Timing{"AMemberOfAGroup", {1, 2, nan}, {0, 0}, true, Kind::Duration, 2, 1, 0},
        Timing{"AGroupOfGoodMembers", {1, 2, 3}, {0, 0}, true, Kind::None, 0, 0, 0}),
    [](const ::testing::TestParamInfo<Timing> &info) { return std::string(info.param.name); });

// Looks for parts of the message only, so its wording around them may change.
TEST_F(ModelRunTest, AnUnknownPluginIsNamedWithTheRegisteredOnes) {
  qrn::test::SmallGraph g(1, {});
  const qrun::ModelResult result = qrun::runModel("Nothing", *g.graph, {});
  EXPECT_EQ(result.outcome.status, qrun::MetricOutcome::Status::UnknownPlugin);
  EXPECT_NE(result.outcome.message.find("no plug-in named 'Nothing'"), std::string::npos);
  EXPECT_NE(result.outcome.message.find("Vessom"), std::string::npos);
}

// The name differs from Vessom in case and by a missing letter. The whole message is compared, so
// it also expects Vessom to be the only plug-in registered in the test program; registering
// another changes the list at its end.
TEST_F(ModelRunTest, AMistypedPluginNameGetsASuggestion) {
  qrn::test::SmallGraph g(1, {});
  const qrun::ModelResult result = qrun::runModel("vesom", *g.graph, {});
  EXPECT_EQ(result.outcome.message,
            "no plug-in named 'vesom'; did you mean Vessom? The plug-ins are: Vessom");
}

} // namespace
