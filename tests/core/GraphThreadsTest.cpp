// What the graph promises to threads: its const queries run on several threads at once
// while nothing modifies it, the first of them settling edges added in bulk, and an
// iterator may be deleted on another thread than the one that made it.
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/ForEach.h>
#include <quarn/Graph.h>

namespace qrn {
namespace {

constexpr unsigned int nodeCount = 2000;
constexpr int threadCount = 8;

/// Node i has edges to i+1, i+2 and i+3 (where those exist), all added in one batch, so
/// that the adjacency is still to be built when the readers start.
std::unique_ptr<Graph> bulkGraph() {
  std::unique_ptr<Graph> g(newGraph());
  for (unsigned int i = 0; i < nodeCount; ++i)
    g->addNode();
  std::vector<node> ends;
  for (unsigned int i = 0; i < nodeCount; ++i)
    for (unsigned int step = 1; step <= 3 && i + step < nodeCount; ++step) {
      ends.push_back(node(i));
      ends.push_back(node(i + step));
    }
  std::vector<edge> added(ends.size() / 2);
  addEdges(*g, ends.data(), added.size(), added.data());
  return g;
}

/// Every node's out-degree and the sum of its successors' ids, as one thread sees them.
std::vector<unsigned long> observe(const Graph &g) {
  std::vector<unsigned long> seen;
  for (unsigned int i = 0; i < nodeCount; ++i) {
    const node n(i);
    unsigned long sum = g.outDegree(n);
    edge e;
    forEach (e, g.outgoingEdges(n)) {
      EXPECT_EQ(g.edgeSource(e), n);
      sum += 1000ul * g.edgeTarget(e).id;
    }
    seen.push_back(sum);
  }
  return seen;
}

TEST(GraphThreads, ConstQueriesOnSeveralThreadsSeeTheSameGraph) {
  std::unique_ptr<Graph> g = bulkGraph();
  std::vector<std::vector<unsigned long>> seen(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] { seen[t] = observe(*g); });
  for (std::thread &thread : threads)
    thread.join();
  std::vector<unsigned long> expected;
  for (unsigned int i = 0; i < nodeCount; ++i) {
    unsigned long sum = 0;
    for (unsigned int step = 1; step <= 3 && i + step < nodeCount; ++step)
      sum += 1 + 1000ul * (i + step);
    expected.push_back(sum);
  }
  for (int t = 0; t < threadCount; ++t)
    EXPECT_EQ(seen[t], expected) << "thread " << t;
}

TEST(GraphThreads, IteratorsDeletedOnAnotherThread) {
  std::unique_ptr<Graph> g = bulkGraph();
  std::vector<Iterator<node> *> made;
  for (unsigned int i = 0; i < nodeCount; ++i)
    made.push_back(g->successors(node(i)));
  std::thread deleter([&] {
    for (Iterator<node> *it : made)
      delete it;
  });
  deleter.join();
  // The pool of this thread still hands out working iterators.
  unsigned int count = 0;
  node n;
  forEach (n, g->successors(node(0)))
    ++count;
  EXPECT_EQ(count, 3u);
}

} // namespace
} // namespace qrn
