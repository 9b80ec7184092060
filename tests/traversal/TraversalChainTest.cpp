// Vessom on a chain of ten million nodes: the walk must hold its path on the heap, not the stack.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/VessomFixture.h"

namespace {

TEST(TraversalChain, TenMillionNodes) {
  qrn::test::loadVessom();
  constexpr unsigned int N = 10000000;
  std::unique_ptr<qrn::Graph> graph(qrn::newGraph());
  graph->reserve(N, N - 1);
  for (unsigned int i = 0; i < N; ++i)
    graph->addNode();
  // Edges run from higher to lower ids, so the sink comes first in the node order and the
  // only seed last: the walk descends the whole chain from one seed.
  for (unsigned int i = 1; i < N; ++i)
    graph->addEdge(qrn::node(i), qrn::node(i - 1));
  graph->getProperty<qrn::DoubleProperty>("dist")->setAllEdgeValue(1.0);

  qrn::DoubleProperty result(graph.get());
  qrn::test::VessomRun run(graph.get(), &result);
  std::string message;
  ASSERT_TRUE(run.algorithm->check(message)) << message;
  ASSERT_TRUE(run.algorithm->run());
  unsigned int wrong = 0, firstWrong = 0;
  for (unsigned int i = 0; i < N; ++i) {
    if (result.getNodeValue(qrn::node(i)) != i && wrong++ == 0)
      firstWrong = i;
  }
  EXPECT_EQ(wrong, 0u) << "first wrong value at node " << firstWrong << ": "
                       << result.getNodeValue(qrn::node(firstWrong));
}

} // namespace
