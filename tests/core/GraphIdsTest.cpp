// Queries of an element the graph does not hold stop at an assertion in the debug and
// sanitizer builds, instead of reading past the graph's tables.
#include <memory>

#include <gtest/gtest.h>

#include <quarn/Graph.h>

namespace qrn {
namespace {

#ifdef NDEBUG
TEST(GraphIds, UnknownIdsAreAsserted) {
  GTEST_SKIP() << "assertions are compiled out of this build (NDEBUG)";
}
#else
TEST(GraphIdsDeathTest, UnknownIdsAreAsserted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::unique_ptr<Graph> root(newGraph());
  const node a = root->addNode(), b = root->addNode();
  root->addEdge(a, b);
  Graph *sub = root->addSubGraph("sub");
  sub->addNode(a);
  const node missing(7);
  const edge missingEdge(7);
  for (const Graph *g : {static_cast<const Graph *>(root.get()), static_cast<const Graph *>(sub)}) {
    EXPECT_DEATH(g->outDegree(missing), "isElement");
    EXPECT_DEATH(g->inDegree(missing), "isElement");
    EXPECT_DEATH(delete g->successors(missing), "isElement");
    EXPECT_DEATH(delete g->predecessors(missing), "isElement");
    EXPECT_DEATH(delete g->outgoingEdges(missing), "isElement");
    EXPECT_DEATH(delete g->incomingEdges(missing), "isElement");
    EXPECT_DEATH(g->edgeSource(missingEdge), "isElement");
    EXPECT_DEATH(g->edgeTarget(missingEdge), "isElement");
  }
  // A node of the root outside the subgraph is an element of the graph all the same.
  EXPECT_EQ(sub->outDegree(b), 0u);
}
#endif

} // namespace
} // namespace qrn
