// The copy a metric runs on, numbered in the order of a depth-first walk.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/AcyclicTest.h>
#include <quarn/ForEach.h>

#include "GraphCopy.h"
#include "HostSupport.h"
#include "WalkOrder.h"

namespace {

using qrn::test::SmallGraph;
using qrn::test::WeightedEdge;

/// Every property the run and the writers rely on: idOf and originalEdge are permutations,
/// every edge of the copy is an edge of the original between the mapped nodes with its
/// weight, every edge ascends, and each node's edges keep the original's order.
void expectFaithfulCopy(const SmallGraph &g, const qrun::WalkOrderedGraph &ordered) {
  const qrn::Graph &original = *g.graph, &copy = *ordered.graph;
  ASSERT_EQ(copy.numberOfNodes(), original.numberOfNodes());
  ASSERT_EQ(copy.numberOfEdges(), original.numberOfEdges());
  std::vector<unsigned int> ids = ordered.idOf, edges = ordered.originalEdge;
  std::sort(ids.begin(), ids.end());
  std::sort(edges.begin(), edges.end());
  for (unsigned int i = 0; i < ids.size(); ++i)
    ASSERT_EQ(ids[i], i) << "idOf is no permutation";
  for (unsigned int i = 0; i < edges.size(); ++i)
    ASSERT_EQ(edges[i], i) << "originalEdge is no permutation";
  for (unsigned int i = 0; i < copy.numberOfEdges(); ++i) {
    const qrn::edge e(i), from(ordered.originalEdge[i]);
    EXPECT_EQ(copy.edgeSource(e), ordered.nodeOf(original.edgeSource(from))) << "edge " << i;
    EXPECT_EQ(copy.edgeTarget(e), ordered.nodeOf(original.edgeTarget(from))) << "edge " << i;
    EXPECT_LT(copy.edgeSource(e).id, copy.edgeTarget(e).id) << "edge " << i;
    EXPECT_EQ(ordered.dist->getEdgeValue(e), g.dist->getEdgeValue(from)) << "edge " << i;
    if (i == 0)
      continue;
    const qrn::node previous = copy.edgeSource(qrn::edge(i - 1));
    EXPECT_LE(previous.id, copy.edgeSource(e).id) << "edge " << i;
    if (previous == copy.edgeSource(e)) {
      EXPECT_LT(ordered.originalEdge[i - 1], ordered.originalEdge[i]) << "edge " << i;
    }
  }
  EXPECT_EQ(copy.findProperty("dist"), ordered.dist);
  EXPECT_TRUE(qrn::AcyclicTest::isAcyclic(&copy));
}

TEST(WalkOrder, CopiesADagFaithfully) {
  const std::vector<WeightedEdge> cases[] = {
      {},
      {{0, 1, 1}},
      {{2, 1, 1}, {1, 0, 2}, {2, 0, 5}},                       // ids against the order
      {{0, 1, 1}, {0, 1, 3}, {0, 1, 2}, {1, 2, 0}},            // parallel edges keep their order
      {{3, 1, 1}, {3, 2, 1}, {1, 0, 1}, {2, 0, 1}, {4, 0, 7}}, // a diamond and a second source
  };
  for (const auto &edges : cases) {
    SmallGraph g(5, edges);
    const qrun::WalkOrderedGraph ordered = qrun::walkOrderedCopy(*g.graph, *g.dist);
    ASSERT_TRUE(ordered) << edges.size() << " edges";
    expectFaithfulCopy(g, ordered);
  }
}

TEST(WalkOrder, SameCopyOnAnyNumberOfThreads) {
  // Large enough to be split between threads.
  std::mt19937 random(7);
  const std::vector<WeightedEdge> edges = qrn::test::randomDag(200000, 600000, random, false);
  SmallGraph g(200000, edges);
  const qrun::WalkOrderedGraph one = qrun::walkOrderedCopy(*g.graph, *g.dist, 1);
  ASSERT_TRUE(one);
  expectFaithfulCopy(g, one);
  for (const unsigned int threads : {2u, 7u, 16u}) {
    const qrun::WalkOrderedGraph many = qrun::walkOrderedCopy(*g.graph, *g.dist, threads);
    ASSERT_TRUE(many);
    EXPECT_EQ(many.idOf, one.idOf) << threads << " threads";
    EXPECT_EQ(many.originalEdge, one.originalEdge) << threads << " threads";
  }
}

// --reverse reads the reversed graph off the graph itself: the copy is the one of the
// reversed graph, edge for edge, without that graph being made.
TEST(WalkOrder, TheReversedCopyIsTheCopyOfTheReversedGraph) {
  std::mt19937 random(11);
  const std::vector<WeightedEdge> edges = qrn::test::randomDag(3000, 9000, random, false);
  SmallGraph g(3000, edges);
  const std::unique_ptr<qrn::Graph> reversed = qrun::reversedGraph(*g.graph, g.dist);
  const auto *reversedDist = dynamic_cast<qrn::DoubleProperty *>(reversed->findProperty("dist"));
  ASSERT_NE(reversedDist, nullptr);
  const qrun::WalkOrderedGraph expected = qrun::walkOrderedCopy(*reversed, *reversedDist, 3);
  const qrun::WalkOrderedGraph got = qrun::walkOrderedCopy(*g.graph, *g.dist, 3, true);
  ASSERT_TRUE(expected);
  ASSERT_TRUE(got);
  EXPECT_EQ(got.idOf, expected.idOf);
  EXPECT_EQ(got.originalEdge, expected.originalEdge);
  for (unsigned int i = 0; i < got.graph->numberOfEdges(); ++i) {
    const qrn::edge e(i);
    ASSERT_EQ(got.graph->edgeSource(e), expected.graph->edgeSource(e)) << "edge " << i;
    ASSERT_EQ(got.graph->edgeTarget(e), expected.graph->edgeTarget(e)) << "edge " << i;
    ASSERT_EQ(got.dist->getEdgeValue(e), expected.dist->getEdgeValue(e)) << "edge " << i;
  }
  // A cycle turned around is still a cycle.
  SmallGraph cyclic(3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}});
  EXPECT_FALSE(qrun::walkOrderedCopy(*cyclic.graph, *cyclic.dist, 1, true));
}

// Without the originals kept (a run without --path), a path finds its edges in the
// original again: the same as the kept ones, for parallel edges too, either way round.
TEST(WalkOrder, EdgesFoundAgainAreTheOriginals) {
  std::mt19937 random(5);
  std::vector<WeightedEdge> edges = qrn::test::randomDag(2000, 8000, random, false);
  for (std::size_t i = 0; i < 200; ++i)
    edges.push_back(edges[i * 7]); // parallel copies, after other edges of their source
  SmallGraph g(2000, edges);
  for (const bool reversed : {false, true}) {
    const qrun::WalkOrderedGraph kept = qrun::walkOrderedCopy(*g.graph, *g.dist, 3, reversed);
    const qrun::WalkOrderedGraph lean =
        qrun::walkOrderedCopy(*g.graph, *g.dist, 3, reversed, false);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(lean);
    EXPECT_TRUE(lean.originalEdge.empty());
    std::vector<qrn::edge> all;
    for (unsigned int i = 0; i < lean.graph->numberOfEdges(); ++i)
      all.push_back(qrn::edge(i));
    EXPECT_EQ(qrun::originalEdges(*g.graph, lean, all, reversed), kept.originalEdge)
        << "reversed " << reversed;
    const std::vector<qrn::edge> some = {all[5], all[5], all.back(), all[0]};
    EXPECT_EQ(qrun::originalEdges(*g.graph, lean, some, reversed),
              qrun::originalEdges(*g.graph, kept, some, reversed))
        << "reversed " << reversed;
  }
}

// The caller's graph lends its edges and weights to the copy while the plug-in runs: the
// copy is the one walkOrderedCopy makes, the graph has no edges meanwhile, and both come
// back as they were, either way round, with or without the weights released.
TEST(WalkOrder, AGraphMovedToItsCopyComesBackAsItWas) {
  std::mt19937 random(3);
  std::vector<WeightedEdge> edges = qrn::test::randomDag(2000, 8000, random, false);
  for (std::size_t i = 0; i < 100; ++i)
    edges.push_back(edges[i * 11]); // parallel copies
  for (const bool reversed : {false, true})
    for (const bool release : {false, true}) {
      SCOPED_TRACE(std::string(reversed ? "reversed" : "forward") +
                   (release ? ", weights released" : ""));
      SmallGraph g(2000, edges), reference(2000, edges);
      const qrun::WalkOrderedGraph expected =
          qrun::walkOrderedCopy(*reference.graph, *reference.dist, 3, reversed);
      qrun::WalkOrderedGraph moved = qrun::walkOrderedMove(*g.graph, *g.dist, release, 3, reversed);
      ASSERT_TRUE(moved);
      EXPECT_EQ(g.graph->numberOfEdges(), 0u);
      EXPECT_EQ(moved.idOf, expected.idOf);
      EXPECT_EQ(moved.originalEdge, expected.originalEdge);
      for (unsigned int i = 0; i < expected.graph->numberOfEdges(); ++i) {
        const qrn::edge e(i);
        ASSERT_EQ(moved.graph->edgeSource(e), expected.graph->edgeSource(e)) << "edge " << i;
        ASSERT_EQ(moved.graph->edgeTarget(e), expected.graph->edgeTarget(e)) << "edge " << i;
        ASSERT_EQ(moved.dist->getEdgeValue(e), expected.dist->getEdgeValue(e)) << "edge " << i;
      }
      if (release) {
        EXPECT_EQ(g.dist->getEdgeValue(qrn::edge(0)), 0) << "the values are the copy's now";
      }
      qrun::giveBack(*g.graph, release ? g.dist : nullptr, moved, 3, reversed);
      EXPECT_FALSE(moved.graph);
      EXPECT_EQ(moved.idOf, expected.idOf) << "the numbering stays, for the values";
      ASSERT_EQ(g.graph->numberOfEdges(), edges.size());
      for (unsigned int i = 0; i < edges.size(); ++i) {
        const qrn::edge e(i);
        ASSERT_EQ(g.graph->edgeSource(e).id, edges[i].source) << "edge " << i;
        ASSERT_EQ(g.graph->edgeTarget(e).id, edges[i].target) << "edge " << i;
        ASSERT_EQ(g.dist->getEdgeValue(e), edges[i].weight) << "edge " << i;
      }
      qrn::node n;
      forEach (n, g.graph->allNodes()) {
        ASSERT_EQ(g.graph->inDegree(n), reference.graph->inDegree(n)) << "node " << n.id;
        ASSERT_EQ(g.graph->outDegree(n), reference.graph->outDegree(n)) << "node " << n.id;
      }
    }
  // A cycle leaves the graph as it was, either way round.
  const std::vector<WeightedEdge> loop = {{3, 0, 2}, {0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {3, 1, 4}};
  for (const bool reversed : {false, true}) {
    SmallGraph cyclic(4, loop);
    EXPECT_FALSE(qrun::walkOrderedMove(*cyclic.graph, *cyclic.dist, true, 2, reversed));
    ASSERT_EQ(cyclic.graph->numberOfEdges(), loop.size());
    for (unsigned int i = 0; i < loop.size(); ++i) {
      const qrn::edge e(i);
      EXPECT_EQ(cyclic.graph->edgeSource(e).id, loop[i].source) << "edge " << i;
      EXPECT_EQ(cyclic.graph->edgeTarget(e).id, loop[i].target) << "edge " << i;
      EXPECT_EQ(cyclic.dist->getEdgeValue(e), loop[i].weight) << "edge " << i;
    }
  }
}

TEST(WalkOrder, NoCopyOfACycle) {
  const std::vector<WeightedEdge> cases[] = {
      {{0, 0, 1}},                       // a self-loop
      {{0, 1, 1}, {1, 0, 1}},            // no source at all
      {{2, 0, 1}, {0, 1, 1}, {1, 0, 1}}, // reached from a source
      {{2, 3, 1}, {0, 1, 1}, {1, 0, 1}}, // beside an acyclic part
  };
  for (const auto &edges : cases) {
    SmallGraph g(4, edges);
    EXPECT_FALSE(qrun::walkOrderedCopy(*g.graph, *g.dist)) << edges.size() << " edges";
  }
}

TEST(WalkOrder, NoCopyOfASubgraph) {
  SmallGraph g(3, {{0, 1, 1}, {1, 2, 1}});
  qrn::Graph *sub = g.graph->addSubGraph("part");
  sub->addNode(qrn::node(0));
  EXPECT_FALSE(qrun::walkOrderedCopy(*sub, *g.dist));
}

TEST(WalkOrder, TheMetricGivesTheSameValuesOnTheCopy) {
  qrn::test::loadVessom();
  std::mt19937 random(11);
  const std::vector<WeightedEdge> edges = qrn::test::randomDag(3000, 12000, random, false);
  SmallGraph g(3000, edges);
  const qrun::WalkOrderedGraph ordered = qrun::walkOrderedCopy(*g.graph, *g.dist);
  ASSERT_TRUE(ordered);
  qrn::DoubleProperty direct(g.graph.get()), onCopy(ordered.graph.get());
  std::string message;
  ASSERT_TRUE(qrn::test::runVessom(*g.graph, direct, message)) << message;
  ASSERT_TRUE(qrn::test::runVessom(*ordered.graph, onCopy, message)) << message;
  for (unsigned int i = 0; i < 3000; ++i)
    ASSERT_EQ(onCopy.getNodeValue(ordered.nodeOf(qrn::node(i))), direct.getNodeValue(qrn::node(i)))
        << "node " << i;
}

} // namespace
