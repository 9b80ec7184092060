// Node weights through the unchanged plug-in: prepared edge weights, then each node's own.
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostSupport.h"
#include "NodeWeights.h"

namespace {

using qrn::test::WeightedEdge;

// Marks both a NaN input weight and the result expected from it; comparing against it with ==
// would fail even for a NaN result.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// The plug-in's values on g with its node weights, finished.
std::vector<double> nodeWeightedValues(qrn::test::SmallGraph &g) {
  qrn::DoubleProperty none(g.graph.get()); // a graph without nodes has no weights
  const qrn::DoubleProperty &weights = g.nodeWeights != nullptr ? *g.nodeWeights : none;
  qrn::DoubleProperty prepared(g.graph.get());
  qrun::prepareNodeWeightedDist(*g.graph, *g.dist, weights, prepared);
  // The plug-in reads "dist": give it the prepared weights, keep the originals aside.
  qrn::DoubleProperty original(g.graph.get());
  qrn::edge e;
  // From here on g.dist holds each edge's weight plus its target's, so a graph passed in must be
  // new: a second call on it would add the target weights twice.
  forEach (e, g.graph->allEdges()) {
    original.setEdgeValue(e, g.dist->getEdgeValue(e));
    g.dist->setEdgeValue(e, prepared.getEdgeValue(e));
  }
  qrn::DoubleProperty values(g.graph.get());
  std::string message;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns a
  // vector.
  EXPECT_TRUE(qrn::test::runVessom(*g.graph, values, message)) << message;
  // Preparing covers only the nodes a path enters, so the start node's own weight is still to be
  // added. In "chain" node 0 gets 2 + 3 from its edges and then its own 1, giving 6.
  qrun::finishNodeWeightedValues(*g.graph, weights, values);
  std::vector<double> result;
  for (unsigned int i = 0; i < g.graph->numberOfNodes(); ++i)
    result.push_back(values.getNodeValue(qrn::node(i)));
  return result;
}

// Both weights and expected are indexed by node id.
struct Case {
  const char *name;
  unsigned int nodes;
  std::vector<WeightedEdge> edges;
  std::vector<double> weights, expected;
};

/// The case as gtest lists it and names it in a failure: its name, not its bytes.
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

class NodeWeights : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override { qrn::test::loadVessom(); }
};

TEST_P(NodeWeights, AddsEachNodesOwnWeightOnEveryPath) {
  const Case &c = GetParam();
  qrn::test::SmallGraph g(c.nodes, c.edges, c.weights);
  const std::vector<double> values = nodeWeightedValues(g);
  // Has to stop the test here, since the loop indexes expected by the size of values.
  ASSERT_EQ(values.size(), c.expected.size());
  // Exact equality is fine for the numbers in the table: they are small whole numbers, which
  // doubles add without rounding.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isnan(c.expected[i]))
      EXPECT_TRUE(std::isnan(values[i])) << "node " << i << ": " << values[i];
    else
      EXPECT_EQ(values[i], c.expected[i]) << "node " << i;
  }
}

// In "heavierNodeBeatsHeavierEdge" the edge to node 1 counts 5 + 1 = 6 and the one to node 2
// counts 1 + 9 = 10, so node 0 gets 10. In "negativeTargetIsNotEntered" the edge counts 1 - 5 =
// -4, which is worse than stopping, so node 0 keeps its own 0.
INSTANTIATE_TEST_SUITE_P(
    Table, NodeWeights,
    ::testing::Values(
        Case{"chain", 3, {{0, 1, 0}, {1, 2, 0}}, {1, 2, 3}, {6, 5, 3}},
        Case{"edgeAndNodeWeightsCombine", 2, {{0, 1, 2}}, {1, 4}, {7, 4}},
        Case{"zeroNodeWeightsAreThePlainMetric", 3, {{0, 1, 2}, {1, 2, 3}}, {0, 0, 0}, {5, 3, 0}},
        Case{"heavierNodeBeatsHeavierEdge",
             4,
             {{0, 1, 5}, {0, 2, 1}, {1, 3, 0}, {2, 3, 0}},
             {0, 1, 9, 0},
             {10, 1, 9, 0}},
        Case{"negativeTargetIsNotEntered", 2, {{0, 1, 1}}, {0, -5}, {0, -5}},
        Case{"negativeOwnWeightCounts", 2, {{0, 1, 1}}, {-2, 3}, {2, 3}},
        Case{"isolatedNode", 1, {}, {-2}, {-2}},
        Case{"nanTargetTakesNoPart", 3, {{0, 1, 1}, {0, 2, 0}}, {1, nan, 2}, {3, nan, 2}},
        Case{"nanOwnWeight", 2, {{0, 1, 1}}, {nan, 2}, {nan, 2}},
        Case{"tiesGiveTheSameValue",
             4,
             {{0, 1, 1}, {0, 2, 2}, {1, 3, 0}, {2, 3, 0}},
             {0, 2, 1, 1},
             {4, 3, 2, 1}},
        Case{"parallelEdges", 2, {{0, 1, 1}, {0, 1, 4}}, {1, 1}, {6, 1}},
        Case{"emptyGraph", 0, {}, {}, {}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Shares the parameterised fixture only for its SetUp; GetParam has no value in a TEST_F.
TEST_F(NodeWeights, RandomDagsAgreeWithTheReference) {
  std::mt19937 random(13);
  // The range reaches below zero so that some nodes are not worth entering.
  std::uniform_real_distribution<double> weight(-2, 10);
  for (int round = 0; round < 30; ++round) {
    // Grows from a single node in round 0 to 88 in round 29.
    const unsigned int nodes = 1 + round * 3;
    const std::vector<WeightedEdge> edges =
        qrn::test::randomDag(nodes, nodes * 2, random, round % 2 == 0);
    std::vector<double> weights(nodes);
    for (double &w : weights)
      w = weight(random);
    qrn::test::SmallGraph g(nodes, edges, weights);
    const std::vector<double> values = nodeWeightedValues(g);
    const std::vector<double> expected = qrn::test::referenceNodeWeighted(nodes, edges, weights);
    // Sums of fractions depend on the order of adding, so the values are compared with a tolerance
    // scaled by the expected one.
    for (unsigned int i = 0; i < nodes; ++i)
      EXPECT_TRUE(qrn::test::near(expected[i], values[i], expected[i]))
          << "round " << round << ", node " << i;
  }
}

// Input and output are the same property here, so each edge's old weight must be read before its
// sum is written, and no edge may depend on another's. Edges 1 and 2 both end in node 2 and both
// add its 11.
TEST(NodeWeightsPrepare, MayWriteOverTheEdgeWeights) {
  qrn::test::SmallGraph g(3, {{0, 1, 2}, {1, 2, 3}, {0, 2, 1}}, {5, 7, 11});
  qrun::prepareNodeWeightedDist(*g.graph, *g.dist, *g.nodeWeights, *g.dist);
  EXPECT_EQ(g.dist->getEdgeValue(qrn::edge(0)), 2 + 7);
  EXPECT_EQ(g.dist->getEdgeValue(qrn::edge(1)), 3 + 11);
  EXPECT_EQ(g.dist->getEdgeValue(qrn::edge(2)), 1 + 11);
}

} // namespace
