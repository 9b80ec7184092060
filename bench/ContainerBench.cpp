// MutableContainer<int> across the densities at which it switches between its array and its
// hash map, against a plain std::vector and std::unordered_map holding the same values.
//
// Arguments of every row: density of non-default values in permille of the span, and the
// order in which the values were stored (0 ascending, 1 shuffled). The container's state
// after the fill depends on both: it goes to the map when fewer than 1/4 of the span hold
// a value and back to the array above 3/8. The counter "hash" tells which one was timed.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include <quarn/MutableContainer.h>

namespace qrn {

/// The container's friend: here only to tell which representation is in use.
struct MutableContainerProbe {
  template <typename T> static bool isHash(const MutableContainer<T> &c) { return c.state == 1; }
};

namespace bench {
namespace {

constexpr unsigned int span = 1u << 20;
constexpr unsigned int probes = 1u << 16;

/// The indices that hold a value, in the order they are stored, and indices to probe.
struct Pattern {
  std::vector<unsigned int> stored;
  std::vector<unsigned int> probe;

  Pattern(int permille, bool shuffled) {
    std::mt19937_64 rng(7 + permille);
    std::vector<unsigned int> all(span);
    std::iota(all.begin(), all.end(), 0u);
    for (unsigned int i = span; i > 1; --i)
      std::swap(all[i - 1], all[rng() % i]);
    stored.assign(all.begin(), all.begin() + std::size_t(span) * permille / 1000);
    // The lowest and highest indices are always stored, so that the span is the same.
    stored.push_back(0);
    stored.push_back(span - 1);
    std::sort(stored.begin(), stored.end());
    stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
    if (shuffled)
      for (std::size_t i = stored.size(); i > 1; --i)
        std::swap(stored[i - 1], stored[rng() % i]);
    probe.resize(probes);
    for (unsigned int &p : probe)
      p = static_cast<unsigned int>(rng() % span);
  }
  static int value(unsigned int i) { return static_cast<int>(i % 1000) + 1; } // never 0
};

const Pattern &pattern(const benchmark::State &state) {
  static std::unordered_map<std::int64_t, Pattern> cache;
  const std::int64_t key = state.range(0) * 2 + state.range(1);
  auto it = cache.find(key);
  if (it == cache.end())
    it = cache.emplace(key, Pattern(static_cast<int>(state.range(0)), state.range(1) != 0)).first;
  return it->second;
}

void fill(MutableContainer<int> &c, const Pattern &p) {
  c.setAll(0);
  for (unsigned int i : p.stored)
    c.set(i, Pattern::value(i));
}
void fill(std::vector<int> &c, const Pattern &p) {
  c.assign(span, 0);
  for (unsigned int i : p.stored)
    c[i] = Pattern::value(i);
}
void fill(std::unordered_map<unsigned int, int> &c, const Pattern &p) {
  c.clear();
  for (unsigned int i : p.stored)
    c[i] = Pattern::value(i);
}

int get(const MutableContainer<int> &c, unsigned int i) {
  return c.get(i);
}
int get(const std::vector<int> &c, unsigned int i) {
  return c[i];
}
int get(const std::unordered_map<unsigned int, int> &c, unsigned int i) {
  auto it = c.find(i);
  return it == c.end() ? 0 : it->second;
}
int getFlag(const MutableContainer<int> &c, unsigned int i, bool &notDefault) {
  return c.get(i, notDefault);
}
int getFlag(const std::vector<int> &c, unsigned int i, bool &notDefault) {
  notDefault = c[i] != 0;
  return c[i];
}
int getFlag(const std::unordered_map<unsigned int, int> &c, unsigned int i, bool &notDefault) {
  auto it = c.find(i);
  notDefault = it != c.end();
  return notDefault ? it->second : 0;
}

void set(MutableContainer<int> &c, unsigned int i, int v) {
  c.set(i, v);
}
void set(std::vector<int> &c, unsigned int i, int v) {
  c[i] = v;
}
void set(std::unordered_map<unsigned int, int> &c, unsigned int i, int v) {
  if (v == 0)
    c.erase(i);
  else
    c[i] = v;
}

template <typename C> void label(benchmark::State &state, const C &) {
  state.counters["hash"] = 0;
}
void label(benchmark::State &state, const MutableContainer<int> &c) {
  state.counters["hash"] = MutableContainerProbe::isHash(c) ? 1 : 0;
}

/// Storing every value of the pattern into an empty container, switches included.
template <typename C> void BM_Fill(benchmark::State &state) {
  const Pattern &p = pattern(state);
  C c;
  for (auto _ : state) {
    fill(c, p);
    benchmark::ClobberMemory();
  }
  label(state, c);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.stored.size()));
}

/// get(i) at random indices of the span, hits and misses as the density gives them.
template <typename C> void BM_Get(benchmark::State &state) {
  const Pattern &p = pattern(state);
  C c;
  fill(c, p);
  for (auto _ : state) {
    int sum = 0;
    for (unsigned int i : p.probe)
      sum += get(c, i);
    benchmark::DoNotOptimize(sum);
  }
  label(state, c);
  state.SetItemsProcessed(state.iterations() * probes);
}

/// get(i, notDefault), the form that also tells whether i holds a value of its own.
template <typename C> void BM_GetFlag(benchmark::State &state) {
  const Pattern &p = pattern(state);
  C c;
  fill(c, p);
  for (auto _ : state) {
    int sum = 0;
    bool notDefault = false;
    for (unsigned int i : p.probe)
      sum += getFlag(c, i, notDefault) + notDefault;
    benchmark::DoNotOptimize(sum);
  }
  label(state, c);
  state.SetItemsProcessed(state.iterations() * probes);
}

/// set(i, v) of a new value where one is stored: the traversal's counter updates.
template <typename C> void BM_SetValue(benchmark::State &state) {
  const Pattern &p = pattern(state);
  C c;
  fill(c, p);
  int bump = 0;
  for (auto _ : state) {
    ++bump;
    for (std::size_t k = 0; k < probes; ++k) {
      const unsigned int i = p.stored[k % p.stored.size()];
      set(c, i, Pattern::value(i) + bump);
    }
    benchmark::ClobberMemory();
  }
  label(state, c);
  state.SetItemsProcessed(state.iterations() * probes);
}

/// set(i, default) then set(i, v) back: erasing and storing again, density unchanged.
template <typename C> void BM_SetDefault(benchmark::State &state) {
  const Pattern &p = pattern(state);
  C c;
  fill(c, p);
  for (auto _ : state) {
    for (std::size_t k = 0; k < probes / 2; ++k) {
      const unsigned int i = p.stored[k % p.stored.size()];
      set(c, i, 0);
      set(c, i, Pattern::value(i));
    }
    benchmark::ClobberMemory();
  }
  label(state, c);
  state.SetItemsProcessed(state.iterations() * probes);
}

using Mutable = MutableContainer<int>;
using Vector = std::vector<int>;
using Map = std::unordered_map<unsigned int, int>;

void densities(benchmark::internal::Benchmark *b) {
  // Around 250 and 375 permille: the two switch thresholds.
  for (int order : {0, 1})
    for (int permille : {10, 100, 200, 240, 260, 300, 360, 390, 500, 1000})
      b->Args({permille, order});
}

#define QRN_CONTAINER_BENCH(FN)                                                                    \
  BENCHMARK_TEMPLATE(FN, Mutable)->Apply(densities);                                               \
  BENCHMARK_TEMPLATE(FN, Vector)->Apply(densities);                                                \
  BENCHMARK_TEMPLATE(FN, Map)->Apply(densities)

QRN_CONTAINER_BENCH(BM_Fill);
QRN_CONTAINER_BENCH(BM_Get);
QRN_CONTAINER_BENCH(BM_GetFlag);
QRN_CONTAINER_BENCH(BM_SetValue);
QRN_CONTAINER_BENCH(BM_SetDefault);

} // namespace
} // namespace bench
} // namespace qrn

BENCHMARK_MAIN();
