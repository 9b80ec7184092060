// Vessom against a plain computation of the definition, on random graphs and every kind of host.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TraversalSupport.h"

namespace {

using qrn::test::Case;
using qrn::test::Outcome;
using qrn::test::Variant;
using qrn::test::WeightedEdge;

/// The values by the definition, value(n) = max(0, max over the outgoing edges e of
/// w(e) + value(target)), NaN sums left out, computed from the sinks up. Nodes from which a
/// cycle can be reached never get there: they keep 0 and no call. calls[n] is 1 for each
/// settled node with outgoing edges.
struct Reference {
  std::vector<double> values;
  std::vector<unsigned int> calls;
  bool acyclic; // every node settled
};

Reference reference(const Case &c) {
  std::vector<std::vector<std::size_t>> out(c.nodes), in(c.nodes);
  for (std::size_t k = 0; k < c.edges.size(); ++k) {
    out[c.edges[k].source].push_back(k);
    in[c.edges[k].target].push_back(k);
  }
  Reference r{std::vector<double>(c.nodes, 0.0), std::vector<unsigned int>(c.nodes, 0), true};
  std::vector<std::size_t> unsettledTargets(c.nodes);
  std::vector<unsigned int> ready;
  unsigned int settled = 0;
  for (unsigned int n = 0; n < c.nodes; ++n) {
    unsettledTargets[n] = out[n].size();
    if (out[n].empty())
      ready.push_back(n);
  }
  while (!ready.empty()) {
    const unsigned int n = ready.back();
    ready.pop_back();
    double best = 0.0;
    for (std::size_t k : out[n]) {
      const double sum = c.edges[k].weight + r.values[c.edges[k].target];
      if (sum > best)
        best = sum;
    }
    r.values[n] = best;
    ++settled;
    r.calls[n] = out[n].empty() ? 0 : 1;
    for (std::size_t k : in[n]) {
      if (--unsettledTargets[c.edges[k].source] == 0)
        ready.push_back(c.edges[k].source);
    }
  }
  r.acyclic = settled == c.nodes;
  return r;
}

double randomWeight(std::mt19937 &random) {
  const int kind = std::uniform_int_distribution<int>(0, 99)(random);
  if (kind < 10)
    return std::numeric_limits<double>::quiet_NaN();
  if (kind < 13)
    return std::numeric_limits<double>::infinity();
  if (kind < 16)
    return -std::numeric_limits<double>::infinity();
  if (kind < 40) // small integers make equal sums, which must not change anything
    return std::uniform_int_distribution<int>(-3, 3)(random);
  return std::uniform_real_distribution<double>(-5.0, 10.0)(random);
}

/// A random graph whose edges all run forwards in a random order of the nodes, so the ids are
/// not a topological order; some edges are repeated. backEdges more edges run backwards (or
/// are self-loops), which makes a cycle where a path leads back.
Case randomGraph(std::mt19937 &random, unsigned int backEdges) {
  Case c;
  c.nodes = std::uniform_int_distribution<unsigned int>(0, 40)(random);
  if (c.nodes == 0)
    return c;
  std::vector<unsigned int> order(c.nodes);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), random);
  std::uniform_int_distribution<unsigned int> position(0, c.nodes - 1);
  const unsigned int edges = std::uniform_int_distribution<unsigned int>(0, 3 * c.nodes)(random);
  for (unsigned int k = 0; k < edges; ++k) {
    if (!c.edges.empty() && std::uniform_int_distribution<int>(0, 4)(random) == 0) {
      WeightedEdge copy =
          c.edges[std::uniform_int_distribution<std::size_t>(0, c.edges.size() - 1)(random)];
      copy.weight = randomWeight(random);
      c.edges.push_back(copy);
      continue;
    }
    unsigned int i = position(random), j = position(random);
    if (i == j)
      continue;
    if (i > j)
      std::swap(i, j);
    c.edges.push_back({order[i], order[j], randomWeight(random)});
  }
  for (unsigned int k = 0; k < backEdges; ++k) {
    unsigned int i = position(random), j = position(random);
    if (i < j)
      std::swap(i, j);
    c.edges.push_back({order[i], order[j], randomWeight(random)});
  }
  return c;
}

class TraversalReference : public testing::TestWithParam<Variant> {};

TEST_P(TraversalReference, RandomAcyclicGraphs) {
  for (unsigned int seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const Case c = randomGraph(random, 0);
    const Reference expected = reference(c);
    const Outcome outcome = qrn::test::runCase(c, GetParam());
    ASSERT_TRUE(outcome.accepted) << outcome.message;
    ASSERT_TRUE(outcome.ran);
    ASSERT_EQ(outcome.values, expected.values);
    ASSERT_EQ(outcome.calls, expected.calls);
  }
}

TEST_P(TraversalReference, RandomGraphsWithBackEdges) {
  unsigned int cyclic = 0;
  for (unsigned int seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const Case c = randomGraph(random, 1 + seed % 3);
    if (c.nodes == 0)
      continue;
    const Reference expected = reference(c);
    const Outcome outcome = qrn::test::runCase(c, GetParam());
    ASSERT_EQ(outcome.accepted, expected.acyclic);
    cyclic += expected.acyclic ? 0 : 1;
    ASSERT_TRUE(outcome.ran);
    ASSERT_EQ(outcome.values, expected.values);
    ASSERT_EQ(outcome.calls, expected.calls);
  }
  EXPECT_GT(cyclic, 50u) << "too few of these graphs have a cycle to test anything";
}

INSTANTIATE_TEST_SUITE_P(Hosts, TraversalReference, testing::ValuesIn(qrn::test::allVariants()),
                         [](const testing::TestParamInfo<Variant> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
