// Directed cycle detection by repeatedly removing nodes without incoming edges.
#include <quarn/AcyclicTest.h>

#include <algorithm>
#include <vector>

#include <quarn/ForEach.h>
#include <quarn/Graph.h>

#include "RootGraph.h"

namespace qrn {

namespace {

/// peel below on a root graph's adjacency, read in place: the same removals in the same
/// order, without an iterator per node.
unsigned int peel(const RootGraph &root, std::vector<unsigned int> &pending) {
  const AdjacencyTable &adjacency = root.table();
  const unsigned int size = adjacency.size();
  pending.resize(size);
  std::vector<unsigned int> ready;
  for (unsigned int n = 0; n < size; ++n) {
    pending[n] = adjacency.inDegree(n);
    if (pending[n] == 0)
      ready.push_back(n);
  }
  unsigned int removed = 0;
  while (!ready.empty()) {
    const unsigned int current = ready.back();
    ready.pop_back();
    ++removed;
    root.forEachTarget(current, [&](unsigned int target) {
      if (--pending[target] == 0)
        ready.push_back(target);
    });
  }
  return removed;
}

/// Removes, one by one, the nodes whose incoming edges all come from removed nodes. On
/// return pending[id] counts the incoming edges from nodes that could not be removed:
/// exactly the nodes left with a non-zero count lie on a cycle or downstream of one.
/// Returns the number of nodes removed. One iterator is alive at a time, and no recursion.
unsigned int peel(const Graph *graph, std::vector<unsigned int> &pending) {
  if (const RootGraph *root = RootGraph::of(graph))
    return peel(*root, pending);
  pending.assign(graph->getRoot()->numberOfNodes(), 0);
  std::vector<node> ready;
  node n;
  forEach (n, graph->allNodes()) {
    pending[n.id] = graph->inDegree(n);
    if (pending[n.id] == 0)
      ready.push_back(n);
  }
  unsigned int removed = 0;
  while (!ready.empty()) {
    const node current = ready.back();
    ready.pop_back();
    ++removed;
    node next;
    forEach (next, graph->successors(current)) {
      if (--pending[next.id] == 0)
        ready.push_back(next);
    }
  }
  return removed;
}

/// A root graph numbered in a topological order (as hosts number a graph for a walk) is
/// told acyclic by one pass over its edges, without the peel.
bool ascends(const Graph *graph) {
  const RootGraph *root = RootGraph::of(graph);
  return root != nullptr && root->edgesAscend();
}

} // namespace

bool AcyclicTest::isAcyclic(const Graph *graph) {
  if (ascends(graph))
    return true;
  std::vector<unsigned int> pending;
  return peel(graph, pending) == graph->numberOfNodes();
}

std::vector<node> AcyclicTest::findCycle(const Graph *graph) {
  if (ascends(graph))
    return {};
  std::vector<unsigned int> pending;
  if (peel(graph, pending) == graph->numberOfNodes())
    return {};

  // Every node left has a predecessor that is left too, so walking backwards through such
  // predecessors must come back to a node already met: that loop is a cycle.
  node start;
  node n;
  forEach (n, graph->allNodes()) {
    if (pending[n.id] != 0) {
      start = n;
      break;
    }
  }
  std::vector<unsigned int> step(pending.size(), 0); // 1 + position on the walk, 0 if unmet
  std::vector<node> walk;
  node current = start;
  while (step[current.id] == 0) {
    walk.push_back(current);
    step[current.id] = static_cast<unsigned int>(walk.size());
    node pred;
    forEach (pred, graph->predecessors(current)) {
      if (pending[pred.id] != 0)
        break;
    }
    current = pred;
  }
  std::vector<node> cycle(walk.begin() + (step[current.id] - 1), walk.end());
  std::reverse(cycle.begin(), cycle.end());
  return cycle;
}

} // namespace qrn
