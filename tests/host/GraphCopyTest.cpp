// Copies of a graph that keep its ids, its edges as they are or reversed.
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "GraphCopy.h"
#include "HostSupport.h"

namespace {

TEST(GraphCopy, ReversedKeepsIdsAndWeights) {
  qrn::test::SmallGraph g(4, {{0, 1, 2}, {1, 2, 3}, {0, 2, 7}, {2, 2, 1}, {3, 0, 0.5}});
  g.dist->setAllEdgeValue(-1); // the default for edges without a value of their own
  g.dist->setEdgeValue(qrn::edge(0), 2);
  const std::unique_ptr<qrn::Graph> copy = qrun::reversedGraph(*g.graph, g.dist);
  ASSERT_EQ(copy->numberOfNodes(), 4u);
  ASSERT_EQ(copy->numberOfEdges(), 5u);
  auto *dist = dynamic_cast<qrn::DoubleProperty *>(copy->findProperty("dist"));
  ASSERT_NE(dist, nullptr);
  ASSERT_NE(dist, g.dist);
  for (unsigned int i = 0; i < 5; ++i) {
    const qrn::edge e(i);
    EXPECT_EQ(copy->edgeSource(e), g.graph->edgeTarget(e)) << "edge " << i;
    EXPECT_EQ(copy->edgeTarget(e), g.graph->edgeSource(e)) << "edge " << i;
    EXPECT_EQ(dist->getEdgeValue(e), g.dist->getEdgeValue(e)) << "edge " << i;
  }
  EXPECT_EQ(dist->getEdgeDefaultValue(), -1);
  // The original is as it was.
  EXPECT_EQ(g.graph->edgeSource(qrn::edge(4)), qrn::node(3));
  EXPECT_EQ(g.dist->getEdgeValue(qrn::edge(0)), 2);
}

TEST(GraphCopy, CopiedKeepsTheEdgesAndNeedsNoWeights) {
  qrn::test::SmallGraph g(3, {{0, 1, 2}, {0, 1, 5}, {2, 0, 1}});
  const std::unique_ptr<qrn::Graph> copy = qrun::copiedGraph(*g.graph);
  for (unsigned int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy->edgeSource(qrn::edge(i)), g.graph->edgeSource(qrn::edge(i)));
    EXPECT_EQ(copy->edgeTarget(qrn::edge(i)), g.graph->edgeTarget(qrn::edge(i)));
  }
  EXPECT_FALSE(copy->hasProperty("dist"));
}

TEST(GraphCopy, ThePluginOnTheReverseGivesThePathsEndingAtANode) {
  qrn::test::loadVessom();
  // a -2-> b -3-> c, a -1-> c: the heaviest path ending at c weighs 5, at b 2.
  qrn::test::SmallGraph g(3, {{0, 1, 2}, {1, 2, 3}, {0, 2, 1}});
  const std::unique_ptr<qrn::Graph> copy = qrun::reversedGraph(*g.graph, g.dist);
  qrn::DoubleProperty values(copy.get());
  std::string message;
  ASSERT_TRUE(qrn::test::runVessom(*copy, values, message)) << message;
  EXPECT_EQ(values.getNodeValue(qrn::node(0)), 0);
  EXPECT_EQ(values.getNodeValue(qrn::node(1)), 2);
  EXPECT_EQ(values.getNodeValue(qrn::node(2)), 5);
}

TEST(GraphCopy, ASubgraphIsRefused) {
  qrn::test::SmallGraph g(2, {{0, 1, 1}});
  qrn::Graph *sub = g.graph->addSubGraph("part");
  sub->addNode(qrn::node(1));
  EXPECT_THROW(qrun::reversedGraph(*sub), std::invalid_argument);
}

} // namespace
