// Condensing: each group of nodes on cycles becomes one node that the plug-in accepts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Condense.h"
#include "HostSupport.h"
#include "NodeWeights.h"

namespace {

std::string name(qrn::node n) {
  return "n" + std::to_string(n.id);
}

class Condense : public ::testing::Test {
protected:
  // The plug-in must be loaded before runVessom can create it; the two tests that run it rely on
  // this.
  void SetUp() override { qrn::test::loadVessom(); }

  // {0, 1} lie on a cycle and have two parallel ways to 2; 3 has a self-loop.
  qrn::test::SmallGraph g{
      5,
      {{0, 1, 10}, {1, 0, 10}, {1, 2, 3}, {0, 2, 5}, {2, 3, 1}, {3, 3, 7}, {2, 4, 2}},
      {1, 2, 4, 8, 16}};
};

TEST_F(Condense, MergesGroupsKeepsTheEdgesBetweenThemAndSumsTheirWeights) {
  std::string message;
  qrn::DoubleProperty refused(g.graph.get());
  // The plug-in's check turns the graph down because of its cycles, which is why the condensed
  // graph has to exist at all.
  ASSERT_FALSE(qrn::test::runVessom(*g.graph, refused, message));

  const qrun::CycleGroups cycles = qrun::findCycleGroups(*g.graph);
  const qrun::Condensation c = qrun::condense(*g.graph, cycles, *g.dist, g.nodeWeights);
  // A group is {0, 1} or a lone node with a self-loop, so {3} counts too although nothing merges
  // with it.
  EXPECT_EQ(c.mergedGroups, 2u);
  ASSERT_EQ(c.graph->numberOfNodes(), 4u);
  // Seven edges less 0 -> 1, 1 -> 0 and 3 -> 3, whose ends share a condensed node, leave four; the
  // two parallel ways to 2 are not folded into one.
  ASSERT_EQ(c.graph->numberOfEdges(), 4u);
  EXPECT_EQ(c.nodeOf, (std::vector<unsigned int>{0, 0, 1, 2, 3}));
  EXPECT_EQ(c.originalEdge,
            (std::vector<qrn::edge>{qrn::edge(2), qrn::edge(3), qrn::edge(4), qrn::edge(6)}));
  // Original edges 1 -> 2 and 0 -> 2 both become 0 -> 1, then 2 -> 3 becomes 1 -> 2 and 2 -> 4
  // becomes 1 -> 3.
  const std::vector<std::pair<unsigned int, unsigned int>> ends{{0, 1}, {0, 1}, {1, 2}, {1, 3}};
  for (unsigned int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.graph->edgeSource(qrn::edge(i)).id, ends[i].first) << "edge " << i;
    EXPECT_EQ(c.graph->edgeTarget(qrn::edge(i)).id, ends[i].second) << "edge " << i;
    EXPECT_EQ(c.dist->getEdgeValue(qrn::edge(i)), g.dist->getEdgeValue(c.originalEdge[i]));
  }
  ASSERT_NE(c.nodeWeights, nullptr);
  // The group weighs 1 + 2 = 3; the others keep 4, 8 and 16.
  const std::vector<double> sums{3, 4, 8, 16};
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_EQ(c.nodeWeights->getNodeValue(qrn::node(i)), sums[i]) << "condensed node " << i;
  EXPECT_EQ(qrun::condensedName(c, qrn::node(0), name), "{n0, n1}");
  EXPECT_EQ(qrun::condensedName(c, qrn::node(1), name), "n2");
  // The braces mark a group even of one member, so n3 with its loop reads differently from n2,
  // which lies on no cycle.
  EXPECT_EQ(qrun::condensedName(c, qrn::node(2), name), "{n3}");
}

TEST_F(Condense, EveryMemberGetsItsGroupsValue) {
  const qrun::Condensation c =
      qrun::condense(*g.graph, qrun::findCycleGroups(*g.graph), *g.dist, g.nodeWeights);
  // The same property is input and output here, so the weights are rewritten in place; the
  // finishing step after the run needs the same node weights.
  qrun::prepareNodeWeightedDist(*c.graph, *c.dist, *c.nodeWeights, *c.dist);
  qrn::DoubleProperty condensedValues(c.graph.get());
  std::string message;
  ASSERT_TRUE(qrn::test::runVessom(*c.graph, condensedValues, message)) << message;
  qrun::finishNodeWeightedValues(*c.graph, *c.nodeWeights, condensedValues);
  qrn::DoubleProperty values(g.graph.get());
  qrun::spreadGroupValues(*g.graph, c, condensedValues, values);
  // The group {0, 1} weighs 3 and reaches 2 (4) by its heavier edge (5), then 4 (16) by 2.
  const std::vector<double> expected{30, 30, 22, 8, 16};
  // From the sinks up: 4 is 16, 3 is 8 with its loop ignored, 2 is 4 + max(1 + 8, 2 + 16) = 22,
  // and the group is 3 + 5 + 22 = 30 for both members.
  for (unsigned int i = 0; i < 5; ++i)
    EXPECT_EQ(values.getNodeValue(qrn::node(i)), expected[i]) << "node " << i;
}

TEST_F(Condense, AGroupThatIsTheWholeGraph) {
  qrn::test::SmallGraph ring(3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}}, {1, 2, 3});
  const qrun::Condensation c =
      qrun::condense(*ring.graph, qrun::findCycleGroups(*ring.graph), *ring.dist, ring.nodeWeights);
  EXPECT_EQ(c.mergedGroups, 1u);
  ASSERT_EQ(c.graph->numberOfNodes(), 1u);
  EXPECT_EQ(c.graph->numberOfEdges(), 0u);
  EXPECT_EQ(c.nodeWeights->getNodeValue(qrn::node(0)), 6);
  EXPECT_EQ(c.members(qrn::node(0)).size(), 3u);
  EXPECT_EQ(qrun::condensedName(c, qrn::node(0), name), "{n0, n1, n2}");
}

TEST_F(Condense, AnAcyclicGraphStaysAsItIsWithoutNodeWeights) {
  qrn::test::SmallGraph dag(3, {{2, 1, 4}, {1, 0, 5}, {2, 0, 1}});
  const qrun::Condensation c =
      qrun::condense(*dag.graph, qrun::findCycleGroups(*dag.graph), *dag.dist);
  // Without node weights passed in, none come out, and with nothing merged the node and edge ids
  // stay the same.
  EXPECT_EQ(c.mergedGroups, 0u);
  EXPECT_EQ(c.nodeWeights, nullptr);
  EXPECT_EQ(c.nodeOf, (std::vector<unsigned int>{0, 1, 2}));
  ASSERT_EQ(c.graph->numberOfEdges(), 3u);
  for (unsigned int i = 0; i < 3; ++i)
    EXPECT_EQ(c.dist->getEdgeValue(qrn::edge(i)), dag.dist->getEdgeValue(qrn::edge(i)));
  EXPECT_EQ(qrun::condensedName(c, qrn::node(1), name), "n1");
}

} // namespace
