// Randomized model test of MutableContainer: long random sequences of set (default and
// non-default values, dense and far-apart indices), setAll and get, run against a plain
// std::map of the non-default values. After every step the container's invariants are
// checked through the probe, and the state and bounds are compared with a small reference
// of the switching decisions (thresholds, hysteresis, narrowing on conversion). Every read is
// checked. Conversions are counted in both directions and must happen many times.
//
// The seed is fixed and printed; QUARN_CONTAINER_SEED=<number> replays another one and
// QUARN_CONTAINER_STEPS=<number> changes the length of each run.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ContainerProbe.h"

namespace {

using qrn::MutableContainer;
using Probe = qrn::MutableContainerProbe;

constexpr unsigned int U = UINT_MAX;
constexpr unsigned int T = UINT_MAX - 1u;

std::uint64_t envNumber(const char *name, std::uint64_t fallback) {
  const char *text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

template <typename TYPE> TYPE valueOf(int k);
template <> int valueOf<int>(int k) {
  return k;
}
template <> double valueOf<double>(int k) {
  return k == 0 ? -0.0 : k * 0.5; // -0.0 equals 0.0: plain equality decides what is default
}

template <typename TYPE> class ModelRun {
public:
  explicit ModelRun(std::uint64_t seed) : rng(seed) {}

  struct Counts {
    unsigned long steps = 0, sets = 0, defaultSets = 0, farSets = 0, anywhereSets = 0;
    unsigned long setAlls = 0, reads = 0;
    unsigned long toHash = 0, toVect = 0;
  } counts;

  void run(unsigned long steps) {
    newEpisode();
    for (unsigned long k = 0; k < steps; ++k) {
      step = k;
      if (k == episodeEnd)
        newEpisode();
      oneStep();
      checkAll();
      if (::testing::Test::HasFatalFailure())
        return;
      ++counts.steps;
    }
  }

private:
  // ---- random choices ----------------------------------------------------------------
  std::uint64_t uniform(std::uint64_t lo, std::uint64_t hi) { // inclusive
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng); }
  TYPE randomValue() { return valueOf<TYPE>(int(uniform(0, 8)) - 4); }
  TYPE nonDefault() {
    TYPE v;
    do
      v = randomValue();
    while (v == def);
    return v;
  }

  /// An episode works in one window of indices (11 to 1000 wide): next to the previous one,
  /// or after a setAll anywhere in the index range, its top end included. Within it, thin
  /// and thick phases alternate (see oneStep), and rare far stores spread the span out.
  void newEpisode() {
    const unsigned long length = uniform(100, 2500);
    episodeEnd = step + length;
    const std::uint64_t pick = uniform(0, 9);
    const std::uint64_t oldWindow = window;
    window = pick < 6 ? uniform(11, 40) : pick < 9 ? uniform(41, 200) : uniform(201, 1000);
    if (step > 0 && chance(0.6)) {
      // Stay near the values already held: the window slides by up to two of its widths.
      const std::uint64_t shift = uniform(0, 2 * std::max(oldWindow, window));
      base = chance(0.5) ? std::min<std::uint64_t>(base + shift, T - window + 1)
                         : (base > shift ? base - shift : 0);
      return;
    }
    const std::uint64_t where = uniform(0, 9);
    if (where < 4)
      base = uniform(0, 2000);
    else if (where < 6)
      base = T - window + 1 - uniform(0, 2000); // the window may end at 4294967294
    else
      base = uniform(0, T - window - 20000);
    if (step > 0)
      doSetAll(chance(0.5) ? def : randomValue());
  }

  unsigned int inWindow() { return static_cast<unsigned int>(base + uniform(0, window - 1)); }

  // ---- operations ----------------------------------------------------------------------
  void oneStep() {
    // The density alternates between thin and thick phases, so that the container keeps
    // crossing both thresholds (thin is below the switch share of its value type).
    if (step >= phaseEnd) {
      phaseEnd = step + uniform(20, 100) + uniform(window, 4 * window);
      density = chance(0.5)
                    ? std::uniform_real_distribution<double>(0.0, 0.6 * Probe::ratio(c))(rng)
                    : std::uniform_real_distribution<double>(0.7, 1.0)(rng);
    }
    const std::uint64_t op = uniform(0, 999);
    if (op < 500) { // dense store or erase in the window
      const unsigned int i = inWindow();
      doSet(i, chance(density) ? nonDefault() : def);
    } else if (op < 555) { // erase an index that holds a value, in thin phases mostly
      if (density > 0.5 && chance(0.8))
        return;
      if (!model.empty()) {
        auto it = model.lower_bound(inWindow());
        if (it == model.end())
          it = model.begin();
        doSet(it->first, def);
      }
    } else if (op < 560) { // far-apart store, some windows away
      const std::uint64_t span =
          chance(0.6) ? window + uniform(0, window) : window * uniform(2, 40);
      std::uint64_t i = chance(0.5) ? base + span : (base > span ? base - span : 0);
      i = std::min<std::uint64_t>(i, T);
      ++counts.farSets;
      doSet(static_cast<unsigned int>(i), nonDefault());
    } else if (op == 560 && chance(0.3)) { // anywhere in the index range, the ends included
      const std::uint64_t where = uniform(0, 3);
      const unsigned int i = where == 0 ? 0u : where == 1 ? T : unsigned(uniform(0, T));
      ++counts.farSets;
      ++counts.anywhereSets;
      doSet(i, chance(0.8) ? nonDefault() : def);
    } else if (op == 561 || op == 562) {
      doSetAll(chance(0.3) ? def : randomValue());
    } else { // reads
      const std::uint64_t where = uniform(0, 9);
      unsigned int i;
      if (where < 5)
        i = inWindow();
      else if (where < 7 && !model.empty()) {
        auto it = model.lower_bound(inWindow());
        i = it == model.end() ? model.rbegin()->first : it->first;
      } else if (where < 8)
        i = static_cast<unsigned int>(std::min<std::uint64_t>(base + window + uniform(0, 50), U));
      else if (where < 9)
        i = unsigned(uniform(0, U));
      else
        i = chance(0.5) ? U : T;
      checkRead(i);
    }
  }

  void doSet(unsigned int i, TYPE v) {
    const int stateBefore = Probe::state(c);
    const unsigned int minBefore = Probe::minIndex(c), maxBefore = Probe::maxIndex(c);
    const std::size_t lengthBefore = Probe::storeSize(c);
    const bool erasing = v == def;

    expectSet(i, erasing);
    c.set(i, v);
    if (erasing)
      model.erase(i);
    else
      model[i] = v;
    ++counts.sets;
    counts.defaultSets += erasing;

    const int stateAfter = Probe::state(c);
    counts.toHash += stateBefore == Probe::VECT && stateAfter == Probe::HASH;
    counts.toVect += stateBefore == Probe::HASH && stateAfter == Probe::VECT;
    if (erasing) { // storing the default never converts or narrows the span
      ASSERT_EQ(stateAfter, stateBefore) << where();
      ASSERT_EQ(Probe::minIndex(c), minBefore) << where();
      ASSERT_EQ(Probe::maxIndex(c), maxBefore) << where();
      if (stateAfter == Probe::VECT) {
        ASSERT_EQ(Probe::storeSize(c), lengthBefore) << where();
      }
    } else if (stateAfter == stateBefore && maxBefore != U) { // a store only widens
      ASSERT_LE(Probe::minIndex(c), minBefore) << where();
      ASSERT_GE(Probe::maxIndex(c), maxBefore) << where();
    }
    if (stateAfter != stateBefore) { // a conversion: compare all the content
      ASSERT_EQ(Probe::content(c), model) << where();
    }
    checkRead(i);
  }

  void doSetAll(TYPE v) {
    c.setAll(v);
    model.clear();
    def = v;
    expect = Expected{};
    ++counts.setAlls;
  }

  void checkRead(unsigned int i) {
    auto it = model.find(i);
    const TYPE want = it == model.end() ? def : it->second;
    const TYPE got = c.get(i);
    ++counts.reads;
    ASSERT_TRUE(got == want) << where() << " get(" << i << ") = " << got << ", model " << want;
  }

  // ---- the reference of the switching decisions -------------------------------------------
  struct Expected {
    int state = Probe::VECT;
    unsigned int lo = U, hi = U;
  } expect;

  /// Called before the store, with the model as it is before the store.
  void expectSet(unsigned int i, bool erasing) {
    if (erasing)
      return; // never checked, never changes the bounds
    const unsigned int mn = std::min(expect.lo, i), mx = std::max(expect.hi, i);
    const unsigned int n = static_cast<unsigned int>(model.size());
    if (mx != U && mx - mn >= 10) {
      const double limit = (double(mx - mn) + 1.0) * Probe::ratio(c);
      if (expect.state == Probe::VECT && double(n) < limit) {
        expect.state = Probe::HASH;
        narrow(0u);
      } else if (expect.state == Probe::HASH && double(n) > 1.5 * limit) {
        expect.state = Probe::VECT;
        narrow(U);
      }
    }
    if (expect.state == Probe::VECT && expect.lo == U) {
      expect.lo = expect.hi = i;
    } else {
      expect.hi = std::max(expect.hi, i);
      expect.lo = std::min(expect.lo, i);
    }
  }
  /// After a conversion the bounds enclose exactly the copied entries.
  void narrow(unsigned int emptyMax) {
    if (model.empty()) {
      expect.lo = U;
      expect.hi = emptyMax;
    } else {
      expect.lo = model.begin()->first;
      expect.hi = model.rbegin()->first;
    }
  }

  // ---- after every step ----------------------------------------------------------------
  void checkAll() {
    ASSERT_EQ(Probe::invariantFailure(c), "") << where();
    ASSERT_FALSE(Probe::compressing(c)) << where();
    ASSERT_EQ(Probe::elementInserted(c), model.size()) << where();
    ASSERT_EQ(Probe::state(c), expect.state) << where();
    ASSERT_EQ(Probe::minIndex(c), expect.lo) << where();
    ASSERT_EQ(Probe::maxIndex(c), expect.hi) << where();
    ASSERT_TRUE(Probe::defaultValue(c) == def) << where();
    if (!model.empty()) { // every non-default lies within the bounds
      ASSERT_GE(model.begin()->first, Probe::minIndex(c)) << where();
      ASSERT_LE(model.rbegin()->first, Probe::maxIndex(c)) << where();
    }
    if (step % 256 == 0) {
      ASSERT_EQ(Probe::content(c), model) << where();
    }
  }

  std::string where() const { return "at step " + std::to_string(step); }

  std::mt19937_64 rng;
  MutableContainer<TYPE> c;
  std::map<unsigned int, TYPE> model; // the non-default values
  TYPE def = TYPE();
  unsigned long step = 0, episodeEnd = 0, phaseEnd = 0;
  std::uint64_t base = 0, window = 11;
  double density = 0.5;
};

template <typename TYPE> void runModel(const char *typeName, std::uint64_t defaultSeed) {
  const std::uint64_t seed = envNumber("QUARN_CONTAINER_SEED", defaultSeed);
  const unsigned long steps = envNumber("QUARN_CONTAINER_STEPS", 300000);
  std::cout << "MutableContainer<" << typeName << "> model test: seed " << seed << ", " << steps
            << " steps (QUARN_CONTAINER_SEED=" << seed << " replays it)" << std::endl;
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  ModelRun<TYPE> model(seed);
  model.run(steps);
  const auto &n = model.counts;
  std::cout << "  " << n.steps << " steps: " << n.sets << " sets (" << n.defaultSets
            << " of the default, " << n.farSets << " far apart), " << n.setAlls << " setAll, "
            << n.reads << " reads checked; conversions VECT->HASH " << n.toHash << ", HASH->VECT "
            << n.toVect << std::endl;
  if (::testing::Test::HasFatalFailure())
    return;
  EXPECT_EQ(n.steps, steps);
  // Both conversions must have happened many times for the test to prove anything.
  EXPECT_GE(n.toHash, 150u);
  EXPECT_GE(n.toVect, 150u);
  EXPECT_GE(n.setAlls, 20u);
  EXPECT_GE(n.defaultSets, 1000u);
}

TEST(ContainerModel, RandomSequencesInt) {
  runModel<int>("int", 20240611);
}
TEST(ContainerModel, RandomSequencesIntSecondSeed) {
  runModel<int>("int", 977);
}
TEST(ContainerModel, RandomSequencesDouble) {
  runModel<double>("double", 31337);
}

} // namespace
