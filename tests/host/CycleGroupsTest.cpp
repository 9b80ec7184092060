// Groups of nodes on cycles: strongly connected components of more than one node and
// self-loops, one cycle of each, and the lines a host prints about them.
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CycleGroups.h"
#include "HostSupport.h"

namespace {

using qrn::test::WeightedEdge;

// Reduces the groups to plain ids in their given order, so that a comparison checks the order of
// the groups and of their members as well as the contents.
std::vector<std::vector<unsigned int>> ids(const qrun::CycleGroups &cycles) {
  std::vector<std::vector<unsigned int>> result;
  for (const std::vector<qrn::node> &group : cycles.groups) {
    result.emplace_back();
    for (const qrn::node n : group)
      result.back().push_back(n.id);
  }
  return result;
}

// Looks through the direct successors of from; with from equal to to it answers whether the node
// has a self-loop.
bool hasEdge(const qrn::Graph &graph, qrn::node from, qrn::node to) {
  qrn::node t;
  forEach (t, graph.successors(from))
    if (t == to)
      return true;
  return false;
}

// One row of the table: a graph as an edge list and what findCycleGroups must say about it.
struct Case {
  const char *name;
  unsigned int nodes;
  std::vector<WeightedEdge> edges;
  // Expected groups, larger ones first and equal sizes by their first member, each with its ids
  // ascending; a node on no cycle appears in none.
  std::vector<std::vector<unsigned int>> groups;
  // Counts single nodes on no cycle as components too, so an acyclic graph of 4 nodes has 4
  // components and no groups.
  unsigned int components;
};

/// The case as gtest lists it and names it in a failure: its name, not its bytes.
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

class CycleGroups : public ::testing::TestWithParam<Case> {};

// Checks the exact groups against the table, then properties that hold for whichever cycle is
// sampled, so the table need not list the cycles themselves.
TEST_P(CycleGroups, FindsEveryGroupAndACycleInEach) {
  const Case &c = GetParam();
  qrn::test::SmallGraph g(c.nodes, c.edges);
  const qrun::CycleGroups cycles = qrun::findCycleGroups(*g.graph);
  EXPECT_EQ(ids(cycles), c.groups);
  EXPECT_EQ(cycles.componentCount, c.components);
  // Components are numbered by their first node; an edge between two components never
  // leads back, so each group is exactly one component.
  unsigned int seen = 0;
  // seen is the number of components met so far. A node may belong to one of those or open the
  // next number, but not skip one: with paths into and out of a cycle, nodes 0 to 4 get 0, 1, 1,
  // 2, 3.
  for (unsigned int i = 0; i < c.nodes; ++i) {
    ASSERT_LE(cycles.componentOf[i], seen) << "node " << i;
    seen = std::max(seen, cycles.componentOf[i] + 1);
  }
  for (const std::vector<qrn::node> &group : cycles.groups) {
    for (const qrn::node n : group)
      EXPECT_EQ(cycles.componentOf[n.id], cycles.componentOf[group.front().id]);
  }

  // The limit of 100 is above the number of groups in each case, so one cycle per group is due.
  const std::vector<std::vector<qrn::node>> sample = qrun::sampleCycles(*g.graph, cycles, 100);
  // The loop below indexes the groups by the position of the sample, so a differing count has to
  // end the test here.
  ASSERT_EQ(sample.size(), cycles.groups.size());
  for (std::size_t k = 0; k < sample.size(); ++k) {
    const std::vector<qrn::node> &cycle = sample[k];
    // front() on an empty cycle would be undefined, hence the assertion that stops the test.
    ASSERT_FALSE(cycle.empty());
    EXPECT_EQ(cycle.front(), cycles.groups[k].front());
    // A set drops repeats, so equal sizes mean that no node occurs twice; the first node is not
    // repeated at the end to close the cycle.
    EXPECT_EQ(std::set<qrn::node>(cycle.begin(), cycle.end()).size(), cycle.size());
    for (std::size_t i = 0; i < cycle.size(); ++i) {
      EXPECT_EQ(cycles.componentOf[cycle[i].id], cycles.componentOf[cycle[0].id]);
      // The modulo leads the last node back to the first. For a self-loop the size is 1 and (0 +
      // 1) % 1 is 0, so the edge looked for is the loop itself.
      EXPECT_TRUE(hasEdge(*g.graph, cycle[i], cycle[(i + 1) % cycle.size()]))
          << "group " << k << ", step " << i;
    }
  }
}

// In the case with nine nodes the components are {0, 1}, {2}, {3, 4, 5}, {6} and {7, 8}, hence 5.
// Edges 1 -> 3 and 5 -> 6 join components one way and merge nothing, and {0, 1} precedes {7, 8}
// because the sizes tie.
INSTANTIATE_TEST_SUITE_P(
    Table, CycleGroups,
    ::testing::Values(Case{"acyclic", 4, {{3, 2, 1}, {2, 1, 1}, {1, 0, 1}, {3, 0, 1}}, {}, 4},
                      Case{"emptyGraph", 0, {}, {}, 0},
                      Case{"selfLoopOnly", 1, {{0, 0, 1}}, {{0}}, 1},
                      Case{"wholeGraphIsOneGroup",
                           4,
                           {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}},
                           {{0, 1, 2, 3}},
                           1},
                      Case{"twoCyclesSharingANodeAreOneGroup",
                           5,
                           {{0, 1, 1}, {1, 0, 1}, {1, 2, 1}, {2, 3, 1}, {3, 1, 1}, {3, 4, 1}},
                           {{0, 1, 2, 3}},
                           2},
                      Case{"largestFirstThenByFirstMember",
                           9,
                           {{0, 1, 1},
                            {1, 0, 1},
                            {2, 2, 1},
                            {3, 4, 1},
                            {4, 5, 1},
                            {5, 3, 1},
                            {5, 6, 1},
                            {6, 7, 1},
                            {7, 8, 1},
                            {8, 7, 1},
                            {1, 3, 1}},
                           {{3, 4, 5}, {0, 1}, {7, 8}, {2}},
                           5},
                      Case{"paths into and out of a cycle",
                           5,
                           {{4, 3, 1}, {3, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 0, 1}},
                           {{1, 2}},
                           4},
                      Case{"parallelEdgesAndALoopInsideAGroup",
                           2,
                           {{0, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}},
                           {{0, 1}},
                           1}),
    [](const ::testing::TestParamInfo<Case> &info) {
      // gtest accepts letters, digits and underscores in a parameter name, so spaces become
      // underscores; a case name with other punctuation would need more replacing. Names must also
      // be unique within the suite.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(CycleGroupsSample, TakesAShortestCycleThroughTheFirstMember) {
  // 0 -> 1 -> 2 -> 3 -> 0 and a chord 2 -> 0: the shortest cycle through 0 is 0 1 2.
  qrn::test::SmallGraph g(4, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}, {2, 0, 1}});
  // The four nodes form one group, and the ring 0 1 2 3 is also a cycle through node 0, so a
  // search that took the first cycle it met could return the longer one.
  const std::vector<std::vector<qrn::node>> sample =
      qrun::sampleCycles(*g.graph, qrun::findCycleGroups(*g.graph), 5);
  ASSERT_EQ(sample.size(), 1u);
  EXPECT_EQ(sample[0], (std::vector<qrn::node>{qrn::node(0), qrn::node(1), qrn::node(2)}));
}

std::string name(qrn::node n) {
  return "n" + std::to_string(n.id);
}

TEST(CycleGroupsReport, NamesSizesAndOneCycleOfEachGroup) {
  // The edge 2 -> 3 links two groups without merging them, and node 6 leads into a cycle but lies
  // on none, so it must not show up in the report.
  qrn::test::SmallGraph g(
      7, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {3, 4, 1}, {4, 3, 1}, {5, 5, 1}, {2, 3, 1}, {6, 0, 1}});
  EXPECT_EQ(qrun::cycleGroupsReport(*g.graph, qrun::findCycleGroups(*g.graph), name),
            "cycles: 3 groups of nodes lie on cycles (sizes 3, 2, 1)\n"
            "cycle: n0 -> n1 -> n2 -> n0\n"
            "cycle: n3 -> n4 -> n3\n"
            "cycle: n5 -> n5\n");
}

TEST(CycleGroupsReport, OneGroup) {
  // The edge from 1 comes first, yet the printed cycle begins at n0, the group's first member. One
  // group also takes the singular wording.
  qrn::test::SmallGraph g(2, {{1, 0, 1}, {0, 1, 1}});
  EXPECT_EQ(qrun::cycleGroupsReport(*g.graph, qrun::findCycleGroups(*g.graph), name),
            "cycles: 1 group of nodes lies on cycles (size 2)\n"
            "cycle: n0 -> n1 -> n0\n");
}

TEST(CycleGroupsReport, ShowsTheFirstCyclesOnlyAndSaysHowManyAreLeftOut) {
  std::vector<WeightedEdge> loops;
  // Each node is a group of its own through its loop, which gives 25 groups of equal size, listed
  // by id.
  for (unsigned int i = 0; i < 25; ++i)
    loops.push_back({i, i, 1});
  qrn::test::SmallGraph g(25, loops);
  // Two limits act separately: the sizes stop after 20, leaving 5 more, while the argument 2
  // limits the printed cycles, leaving 23 groups.
  const std::string report =
      qrun::cycleGroupsReport(*g.graph, qrun::findCycleGroups(*g.graph), name, 2);
  EXPECT_EQ(report, "cycles: 25 groups of nodes lie on cycles (sizes 1, 1, 1, 1, 1, 1, 1, 1, "
                    "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, and 5 more)\n"
                    "cycle: n0 -> n0\n"
                    "cycle: n1 -> n1\n"
                    "(cycles of the other 23 groups not shown)\n");
}

TEST(CycleGroupsReport, ALongCycleIsShortenedAndOnlyItsShownNodesAreNamed) {
  std::vector<WeightedEdge> ring;
  // The modulo closes the ring with 29 -> 0.
  for (unsigned int i = 0; i < 30; ++i)
    ring.push_back({i, (i + 1) % 30, 1});
  qrn::test::SmallGraph g(30, ring);
  std::set<unsigned int> named;
  const std::string report =
      qrun::cycleGroupsReport(*g.graph, qrun::findCycleGroups(*g.graph), [&named](qrn::node n) {
        // Records which nodes the report asks a name for, since looking up names that are then cut
        // out would be wasted on a long cycle.
        named.insert(n.id);
        return name(n);
      });
  EXPECT_EQ(report, "cycles: 1 group of nodes lies on cycles (size 30)\n"
                    "cycle: n0 -> n1 -> n2 -> n3 -> n4 -> n5 -> n6 -> n7 -> n8 -> n9 -> ... "
                    "(18 more nodes) -> n28 -> n29 -> n0\n");
  // The ten nodes n0 to n9 and the two at the end, n28 and n29, make 12, and 30 - 12 gives the 18
  // in the text. The closing n0 is in the set already.
  EXPECT_EQ(named.size(), 12u);
}

TEST(CycleGroupsReport, NothingForAnAcyclicGraph) {
  qrn::test::SmallGraph g(2, {{0, 1, 1}});
  // The report is an empty string, with no heading that says zero groups.
  EXPECT_EQ(qrun::cycleGroupsReport(*g.graph, qrun::findCycleGroups(*g.graph), name), "");
}

} // namespace
