// A million-node cycle and chain: the cycle groups, condensing and the schedule hold their
// paths on the heap, not the stack.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Condense.h"
#include "CycleGroups.h"
#include "HostSupport.h"
#include "Schedule.h"

namespace {

constexpr unsigned int N = 1000000;

/// Node i leads to node i - 1, and node 0 back to the last one when closed.
std::unique_ptr<qrn::Graph> chain(bool closed) {
  std::unique_ptr<qrn::Graph> graph(qrn::newGraph());
  graph->reserve(N, N);
  for (unsigned int i = 0; i < N; ++i)
    graph->addNode();
  for (unsigned int i = 1; i < N; ++i)
    graph->addEdge(qrn::node(i), qrn::node(i - 1));
  if (closed)
    graph->addEdge(qrn::node(0), qrn::node(N - 1));
  graph->getLocalProperty<qrn::DoubleProperty>("dist")->setAllEdgeValue(1);
  return graph;
}

TEST(HostLarge, AMillionNodeCycleIsOneGroupAndCondensesToOneNode) {
  const std::unique_ptr<qrn::Graph> graph = chain(true);
  const qrun::CycleGroups cycles = qrun::findCycleGroups(*graph);
  ASSERT_EQ(cycles.groups.size(), 1u);
  EXPECT_EQ(cycles.groups[0].size(), N);
  const std::vector<std::vector<qrn::node>> sample = qrun::sampleCycles(*graph, cycles, 5);
  ASSERT_EQ(sample.size(), 1u);
  EXPECT_EQ(sample[0].size(), N);
  const qrun::Condensation c =
      qrun::condense(*graph, cycles, *graph->getLocalProperty<qrn::DoubleProperty>("dist"));
  EXPECT_EQ(c.graph->numberOfNodes(), 1u);
  EXPECT_EQ(c.graph->numberOfEdges(), 0u);
}

TEST(HostLarge, AMillionNodeChainHasNoGroupAndAFullSchedule) {
  qrn::test::loadVessom();
  const std::unique_ptr<qrn::Graph> graph = chain(false);
  const qrun::CycleGroups cycles = qrun::findCycleGroups(*graph);
  EXPECT_TRUE(cycles.groups.empty());
  EXPECT_EQ(cycles.componentCount, N);
  qrun::Schedule s;
  std::string message;
  ASSERT_TRUE(qrun::computeSchedule(*graph, *graph->getLocalProperty<qrn::DoubleProperty>("dist"),
                                    nullptr, qrn::test::runVessom, s, message))
      << message;
  // Lags of 1 and no durations: node i starts at N - 1 - i, and every node is critical.
  EXPECT_EQ(s.totalDuration, N - 1);
  unsigned int wrong = 0;
  for (unsigned int i = 0; i < N; ++i)
    if (s.earliestStart[i] != N - 1 - i || s.latestStart[i] != N - 1 - i || !s.critical[i])
      ++wrong;
  EXPECT_EQ(wrong, 0u);
}

} // namespace
