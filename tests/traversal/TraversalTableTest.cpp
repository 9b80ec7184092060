// Vessom on small hand-built graphs with literal expected values, on every kind of host.
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "TraversalSupport.h"

namespace {

using qrn::test::Case;
using qrn::test::Outcome;
using qrn::test::Variant;

struct Row {
  const char *name;
  /// Edges with their weights: "ab 2, bc 3" is a -> b of weight 2 and b -> c of weight 3.
  const char *edges;
  /// The value of each node a, b, c...; their number is the number of nodes.
  const char *values;
  /// setNodeValue calls per node; empty means one for each node with outgoing edges.
  const char *calls;
};
void PrintTo(const Row &row, std::ostream *os) {
  *os << row.name;
}

const Row kAcyclic[] = {
    {"Empty", "", "", ""},
    {"IsolatedNodes", "", "0 0 0", ""},
    {"Chain", "ab 2, bc 3", "5 3 0", ""},
    // The sink has the lowest id and is listed first: it decrements b's counter before b's
    // own out-degree is added.
    {"ChainIdsReversed", "cb 2, ba 3", "0 3 5", ""},
    {"TwoUnequalPaths", "ab 1, ac 5, bd 10, cd 1", "11 10 1 0", ""},
    // a's counter is 0 after the counting pass: finalised without pushing anything.
    {"SeedOverSinksOnly", "ab 2, ac 3", "3 0 0", ""},
    // Seeds a and b share c; c is finalised once and both seeds use its value.
    {"SeveralSeeds", "ac 1, bc 2, cd 4", "5 6 4 0", ""},
    {"ParallelEdges", "ab 1, ab 4, bc 1", "5 1 0", ""},
    {"ParallelEdgesToSink", "ab 1, ab 4", "4 0", ""},
    // a reaches c directly and through b, so c is pushed twice before it is finalised.
    {"ShortcutToSharedNode", "ac 1, ab 1, bc 1, cd 1", "3 2 1 0", ""},
    {"NegativeThenPositive", "ab -3, bc 5", "2 5 0", ""},
    {"SingleNegative", "ab -3", "0 0", ""},
    {"AllNegative", "ab -1, bc -1", "0 0 0", ""},
    // The best path from a stops at b: going on through c would lose 10 and gain nothing.
    {"PathStopsMidway", "ab 5, bc -10", "5 0 0", ""},
    {"LossThenGain", "ab 5, bc -10, cd 20", "15 10 20 0", ""},
    {"NaNOnlyEdge", "ab nan", "0 0", ""},
    {"NaNBesideFinite", "ab nan, ac 2", "2 0 0", ""},
    {"NaNDownstream", "ab 1, bc nan", "1 0 0", ""},
    {"NaNParallelToFinite", "ab nan, ab 3, ab nan", "3 0", ""},
    {"PositiveInfinity", "ab inf, bc -inf", "inf 0 0", ""},
    // b is +inf, and a's sum -inf + inf is NaN, which takes no part.
    {"InfinitiesCancel", "ab -inf, bc inf", "0 inf 0", ""},
    {"ZeroWeights", "ab 0, bc 0", "0 0 0", ""},
    // A diamond c -> d, e -> f below two seeds, its heavier branch listed second.
    {"DiamondUnderTwoSeeds", "ac 1, bc 3, cd 2, ce 7, df 9, ef 1", "12 14 11 9 1 0", ""},
    {"TwoComponents", "ab 2, cd 4, de 1", "2 0 5 1 0", ""},
};

// Graphs with a directed cycle: check refuses them; run, when called anyway, settles the nodes
// from which no cycle can be reached and leaves the others at 0 without writing them.
const Row kCyclic[] = {
    {"SelfLoop", "aa 1", "0", "0"},
    {"SelfLoopAboveSink", "aa 1, ab 2", "0 0", "0 0"},
    // Reached from the seed a, b pushes itself again and again until the walk gives up.
    {"SelfLoopBelowSeed", "ab 1, bb 1", "0 0", "0 0"},
    {"CycleBetweenSeedAndTail", "ab 1, bc 1, cb 1, cd 5, de 2", "0 0 0 2 0", "0 0 0 1 0"},
    {"CycleWithoutSeed", "ab 1, bc 1, ca 1, cd 4, de 3", "0 0 0 3 0", "0 0 0 1 0"},
    // The seed a reaches the cycle b <-> c and, on another branch, d -> e that avoids it.
    {"SeedOverCycleAndDag", "ab 2, ad 7, bc 1, cb 1, de 3", "0 0 0 3 0", "0 0 0 1 0"},
    {"CycleBesideDag", "ab 4, cd 1, dc 1", "4 0 0 0", "1 0 0 0"},
    {"ParallelEdgesIntoCycle", "ab 1, ab 1, ba 1", "0 0", "0 0"},
    {"CycleAtEndOfChain", "ab 1, bc 1, cd 1, de 1, ed 1", "0 0 0 0 0", "0 0 0 0 0"},
};

template <typename T> std::vector<T> numbers(const char *text) {
  std::vector<T> list;
  std::istringstream in(text);
  std::string word;
  while (in >> word)
    list.push_back(static_cast<T>(std::strtod(word.c_str(), nullptr)));
  return list;
}

Case caseOf(const Row &row) {
  Case c{static_cast<unsigned int>(numbers<double>(row.values).size()), {}};
  std::istringstream in(row.edges);
  std::string ends, weight;
  while (in >> ends >> weight) {
    if (weight.back() == ',')
      weight.pop_back();
    c.edges.push_back({static_cast<unsigned int>(ends[0] - 'a'),
                       static_cast<unsigned int>(ends[1] - 'a'),
                       std::strtod(weight.c_str(), nullptr)});
  }
  return c;
}

std::vector<unsigned int> expectedCalls(const Row &row, const Case &c) {
  if (*row.calls != '\0')
    return numbers<unsigned int>(row.calls);
  std::vector<unsigned int> calls(c.nodes, 0);
  for (const auto &e : c.edges)
    calls[e.source] = 1;
  return calls;
}

class TraversalTable : public testing::TestWithParam<std::tuple<Row, Variant>> {
protected:
  void expectRow(bool acyclic) {
    const Row &row = std::get<0>(GetParam());
    const Case c = caseOf(row);
    const Outcome outcome = qrn::test::runCase(c, std::get<1>(GetParam()));
    if (acyclic) {
      EXPECT_TRUE(outcome.accepted) << outcome.message;
      EXPECT_EQ(outcome.message, qrn::test::untouchedMessage());
    } else {
      EXPECT_FALSE(outcome.accepted);
      EXPECT_EQ(outcome.message, "The Graph must be acyclic");
    }
    EXPECT_TRUE(outcome.ran);
    // The stale 99s must not survive anywhere, nor leak into a sum.
    EXPECT_EQ(outcome.values, numbers<double>(row.values));
    EXPECT_EQ(outcome.calls, expectedCalls(row, c));
  }
};

class TraversalTableAcyclic : public TraversalTable {};
class TraversalTableCyclic : public TraversalTable {};

TEST_P(TraversalTableAcyclic, ValuesAndCalls) {
  expectRow(true);
}
TEST_P(TraversalTableCyclic, EndsWithSettledValues) {
  expectRow(false);
}

std::string rowName(const testing::TestParamInfo<std::tuple<Row, Variant>> &info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Graphs, TraversalTableAcyclic,
                         testing::Combine(testing::ValuesIn(kAcyclic),
                                          testing::ValuesIn(qrn::test::allVariants())),
                         rowName);
INSTANTIATE_TEST_SUITE_P(Graphs, TraversalTableCyclic,
                         testing::Combine(testing::ValuesIn(kCyclic),
                                          testing::ValuesIn(qrn::test::allVariants())),
                         rowName);

} // namespace
