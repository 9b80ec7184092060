// Test support for the host model: small graphs from edge lists, the real plug-in as the
// metric, and the obvious reference computations to compare with.
#ifndef QUARN_TESTS_HOSTSUPPORT_H
#define QUARN_TESTS_HOSTSUPPORT_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/DoubleProperty.h>
#include <quarn/ForEach.h>
#include <quarn/Graph.h>

#include "Schedule.h"
#include "support/VessomFixture.h"

namespace qrn::test {

struct WeightedEdge {
  unsigned int source, target;
  double weight;
};

/// A root graph of `nodes` nodes and the edges in order, with their weights in "dist" and
/// node weights, when given, in "duration".
struct SmallGraph {
  std::unique_ptr<Graph> graph;
  DoubleProperty *dist = nullptr;
  DoubleProperty *nodeWeights = nullptr;

  SmallGraph(unsigned int nodes, const std::vector<WeightedEdge> &edges,
             const std::vector<double> &weights = {})
      : graph(newGraph()) {
    for (unsigned int i = 0; i < nodes; ++i)
      graph->addNode();
    dist = graph->getLocalProperty<DoubleProperty>("dist");
    for (const WeightedEdge &e : edges)
      dist->setEdgeValue(graph->addEdge(node(e.source), node(e.target)), e.weight);
    if (!weights.empty()) {
      nodeWeights = graph->getLocalProperty<DoubleProperty>("duration");
      for (unsigned int i = 0; i < nodes; ++i)
        nodeWeights->setNodeValue(node(i), weights[i]);
    }
  }
};

/// The built Vessom plug-in as the host runs it: check, then run.
inline bool runVessom(Graph &graph, DoubleProperty &values, std::string &message) {
  VessomRun run(&graph, &values);
  if (!run.algorithm->check(message))
    return false;
  return run.algorithm->run();
}

/// Kahn's order of an acyclic edge list.
inline std::vector<unsigned int> topologicalOrder(unsigned int nodes,
                                                  const std::vector<WeightedEdge> &edges) {
  std::vector<unsigned int> in(nodes, 0), order;
  std::vector<std::vector<unsigned int>> out(nodes);
  for (const WeightedEdge &e : edges) {
    ++in[e.target];
    out[e.source].push_back(e.target);
  }
  for (unsigned int i = 0; i < nodes; ++i)
    if (in[i] == 0)
      order.push_back(i);
  for (std::size_t k = 0; k < order.size(); ++k)
    for (const unsigned int t : out[order[k]])
      if (--in[t] == 0)
        order.push_back(t);
  return order;
}

/// value(n) = w(n) + max(0, max over out-edges of weight + value(target)), NaN sums left out,
/// sinks first in reverse topological order.
inline std::vector<double> referenceNodeWeighted(unsigned int nodes,
                                                 const std::vector<WeightedEdge> &edges,
                                                 const std::vector<double> &weights) {
  const std::vector<unsigned int> order = topologicalOrder(nodes, edges);
  std::vector<double> value(nodes, 0);
  for (auto k = order.rbegin(); k != order.rend(); ++k) {
    double best = 0;
    for (const WeightedEdge &e : edges)
      if (e.source == *k && e.weight + value[e.target] > best)
        best = e.weight + value[e.target];
    value[*k] = weights[*k] + best;
  }
  return value;
}

/// The critical-path method by hand: a forward pass in topological order for the earliest
/// times, a backward pass for the latest ones.
inline qrun::Schedule referenceSchedule(unsigned int nodes, const std::vector<WeightedEdge> &edges,
                                        const std::vector<double> &durations) {
  const std::vector<unsigned int> order = topologicalOrder(nodes, edges);
  qrun::Schedule s;
  s.duration = durations;
  s.earliestStart.assign(nodes, 0);
  s.earliestFinish.assign(nodes, 0);
  for (const unsigned int n : order) {
    double start = 0;
    for (const WeightedEdge &e : edges)
      if (e.target == n && s.earliestFinish[e.source] + e.weight > start)
        start = s.earliestFinish[e.source] + e.weight;
    s.earliestStart[n] = start;
    s.earliestFinish[n] = start + durations[n];
  }
  bool any = false;
  for (unsigned int n = 0; n < nodes; ++n)
    if (!std::isnan(s.earliestFinish[n]) && (!any || s.earliestFinish[n] > s.totalDuration)) {
      s.totalDuration = s.earliestFinish[n];
      any = true;
    }
  s.latestStart.assign(nodes, 0);
  s.latestFinish.assign(nodes, 0);
  s.slack.assign(nodes, 0);
  s.critical.assign(nodes, false);
  for (auto k = order.rbegin(); k != order.rend(); ++k) {
    double finish = s.totalDuration;
    for (const WeightedEdge &e : edges)
      if (e.source == *k && s.latestStart[e.target] - e.weight < finish)
        finish = s.latestStart[e.target] - e.weight;
    s.latestFinish[*k] = finish;
    s.latestStart[*k] = finish - durations[*k];
    s.slack[*k] = s.latestStart[*k] - s.earliestStart[*k];
    s.critical[*k] = std::fabs(s.slack[*k]) <= 1e-9 * std::fabs(s.totalDuration);
  }
  return s;
}

/// Equal, or both NaN, up to a relative 1e-9 of scale.
inline ::testing::AssertionResult near(double expected, double actual, double scale) {
  if ((std::isnan(expected) && std::isnan(actual)) ||
      std::fabs(expected - actual) <= 1e-9 * std::max(1.0, std::fabs(scale)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

/// A random DAG: edges from lower to higher rank, ranks a random permutation of the ids so
/// that the node order is not a topological one.
inline std::vector<WeightedEdge> randomDag(unsigned int nodes, unsigned int edges,
                                           std::mt19937 &random, bool integral) {
  std::vector<unsigned int> rank(nodes);
  for (unsigned int i = 0; i < nodes; ++i)
    rank[i] = i;
  std::shuffle(rank.begin(), rank.end(), random);
  std::uniform_int_distribution<unsigned int> pick(0, nodes - 1);
  std::uniform_real_distribution<double> real(-1, 10);
  std::uniform_int_distribution<int> whole(0, 5);
  std::vector<WeightedEdge> result;
  while (nodes > 1 && result.size() < edges) {
    unsigned int a = pick(random), b = pick(random);
    if (a == b)
      continue;
    if (a > b)
      std::swap(a, b);
    result.push_back({rank[a], rank[b], integral ? double(whole(random)) : real(random)});
  }
  return result;
}

} // namespace qrn::test

#endif // QUARN_TESTS_HOSTSUPPORT_H
