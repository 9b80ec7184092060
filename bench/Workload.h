// Benchmark workloads: generated DAGs with weights, and helpers shared by the benchmarks.
#ifndef QUARN_BENCH_WORKLOAD_H
#define QUARN_BENCH_WORKLOAD_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>

namespace qrn::bench {

enum class Shape { RandomDag, Chain };

/// An edge list over nodes 0..nodes-1 with one weight per edge. Node ids are a random
/// permutation of the topological ranks, so no implementation gets a friendly order.
struct EdgeList {
  unsigned int nodes = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  std::vector<double> weights;
};

/// RandomDag: 4 edges per node between uniformly drawn pairs of distinct ranks, oriented
/// from the lower rank (parallel edges possible). Chain: rank i -> rank i+1. Weights are
/// uniform in [-1, 10) with 0.1% NaN. The same arguments always give the same graph.
inline EdgeList generate(Shape shape, unsigned int nodes, std::uint64_t seed = 20120301) {
  std::mt19937_64 rng(seed ^ (static_cast<std::uint64_t>(nodes) << 8) ^
                      static_cast<std::uint64_t>(shape));
  EdgeList list;
  list.nodes = nodes;
  std::vector<std::uint32_t> idOfRank(nodes);
  std::iota(idOfRank.begin(), idOfRank.end(), 0u);
  for (unsigned int i = nodes; i > 1; --i) // Fisher-Yates with our own draws: portable
    std::swap(idOfRank[i - 1], idOfRank[rng() % i]);

  if (shape == Shape::Chain) {
    list.edges.reserve(nodes);
    for (unsigned int r = 0; r + 1 < nodes; ++r)
      list.edges.emplace_back(idOfRank[r], idOfRank[r + 1]);
  } else {
    const std::size_t count = std::size_t(4) * nodes;
    list.edges.reserve(count);
    while (nodes > 1 && list.edges.size() < count) {
      const auto a = static_cast<std::uint32_t>(rng() % nodes);
      const auto b = static_cast<std::uint32_t>(rng() % nodes);
      if (a == b)
        continue;
      list.edges.emplace_back(idOfRank[std::min(a, b)], idOfRank[std::max(a, b)]);
    }
  }
  list.weights.reserve(list.edges.size());
  for (std::size_t i = 0; i < list.edges.size(); ++i) {
    const double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;
    list.weights.push_back(rng() % 1000 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                             : -1.0 + 11.0 * u);
  }
  return list;
}

/// Bytes currently allocated on the heap (small blocks and mmapped ones).
inline std::size_t heapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

/// Compares node values with the reference; prints the first difference. NaN equals NaN.
inline bool sameValues(const std::vector<double> &expected, const std::vector<double> &got,
                       const std::string &who) {
  if (expected.size() != got.size()) {
    std::fprintf(stderr, "MISMATCH %s: %zu values, expected %zu\n", who.c_str(), got.size(),
                 expected.size());
    return false;
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bool same = expected[i] == got[i] || (std::isnan(expected[i]) && std::isnan(got[i]));
    if (!same) {
      std::fprintf(stderr, "MISMATCH %s: node %zu has %.17g, expected %.17g\n", who.c_str(), i,
                   got[i], expected[i]);
      return false;
    }
  }
  return true;
}

} // namespace qrn::bench

#endif // QUARN_BENCH_WORKLOAD_H
