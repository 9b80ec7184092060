// The host graph's subgraphs (elements and property visibility) and its acyclicity test.
#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/AcyclicTest.h>
#include <quarn/DoubleProperty.h>
#include <quarn/ForEach.h>
#include <quarn/Graph.h>

namespace qrn {
namespace {

template <typename T> std::vector<unsigned int> ids(Iterator<T> *it) {
  std::vector<unsigned int> out;
  T t;
  forEach (t, it)
    out.push_back(t.id);
  return out;
}

std::vector<unsigned int> ids(const std::vector<node> &nodes) {
  std::vector<unsigned int> out;
  for (const node n : nodes)
    out.push_back(n.id);
  return out;
}

/// root holds "shared" and "rootOnly"; sub holds its own "shared" and "subOnly"; leaf, under
/// sub, holds nothing.
struct Hierarchy {
  std::unique_ptr<Graph> root{newGraph("root")};
  Graph *sub = root->addSubGraph("sub");
  Graph *leaf = sub->addSubGraph("leaf");
  PropertyInterface *rootShared = new DoubleProperty(root.get(), "shared");
  PropertyInterface *rootOnly = new DoubleProperty(root.get(), "rootOnly");
  PropertyInterface *subShared = new DoubleProperty(sub, "shared");
  PropertyInterface *subOnly = new DoubleProperty(sub, "subOnly");
  Hierarchy() {
    root->attachLocalProperty("shared", rootShared);
    root->attachLocalProperty("rootOnly", rootOnly);
    sub->attachLocalProperty("shared", subShared);
    sub->attachLocalProperty("subOnly", subOnly);
  }
};

TEST(Subgraph, SeesItsAncestorsPropertiesNearestFirst) {
  Hierarchy h;
  const struct {
    Graph *graph;
    const char *name;
    bool local;
    PropertyInterface *found; // null: not visible
  } cases[] = {
      {h.root.get(), "shared", true, h.rootShared}, {h.root.get(), "rootOnly", true, h.rootOnly},
      {h.root.get(), "subOnly", false, nullptr},    {h.sub, "shared", true, h.subShared},
      {h.sub, "rootOnly", false, h.rootOnly},       {h.sub, "subOnly", true, h.subOnly},
      {h.leaf, "shared", false, h.subShared},       {h.leaf, "rootOnly", false, h.rootOnly},
      {h.leaf, "subOnly", false, h.subOnly},        {h.leaf, "none", false, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.graph->getName() + " / " + c.name);
    EXPECT_EQ(c.graph->hasProperty(c.name), c.found != nullptr);
    EXPECT_EQ(c.graph->hasLocalProperty(c.name), c.local);
    EXPECT_EQ(c.graph->findProperty(c.name), c.found);
  }
}

TEST(Subgraph, TypedLookupFindsOrAttaches) {
  Hierarchy h;
  EXPECT_EQ(h.leaf->getProperty<DoubleProperty>("rootOnly"), h.rootOnly);
  // Local lookup does not see the ancestor's: it attaches a property of the leaf's own.
  DoubleProperty *own = h.leaf->getLocalProperty<DoubleProperty>("rootOnly");
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, h.rootOnly);
  EXPECT_TRUE(h.leaf->hasLocalProperty("rootOnly"));
  EXPECT_EQ(h.leaf->findProperty("rootOnly"), own);
  EXPECT_EQ(h.sub->findProperty("rootOnly"), h.rootOnly);
  // A name nobody holds is created where it is asked for.
  DoubleProperty *fresh = h.sub->getProperty<DoubleProperty>("fresh");
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(h.sub->hasLocalProperty("fresh"));
  EXPECT_FALSE(h.root->hasProperty("fresh"));
}

/// Every neighbourhood query of every node, in the order the graph gives them.
std::vector<std::vector<unsigned int>> neighbourhoods(const Graph &g) {
  std::vector<std::vector<unsigned int>> out;
  node n;
  forEach (n, g.allNodes()) {
    out.push_back(ids(g.successors(n)));
    out.push_back(ids(g.predecessors(n)));
    out.push_back(ids(g.outgoingEdges(n)));
    out.push_back(ids(g.incomingEdges(n)));
    out.push_back({g.outDegree(n), g.inDegree(n)});
  }
  return out;
}

TEST(Graph, BulkAddedEdgesMatchEdgesAddedOneByOne) {
  // Batches of every size, reads between them (which take the pending edges in) and single
  // edges among them, with self-loops, parallel edges and invalid ends.
  std::mt19937 rng(7);
  constexpr unsigned int nodeCount = 300;
  std::vector<std::pair<unsigned int, unsigned int>> pairs;
  for (int i = 0; i < 5000; ++i)
    pairs.emplace_back(rng() % nodeCount, rng() % (i % 97 == 0 ? nodeCount + 5 : nodeCount));

  std::unique_ptr<Graph> single(newGraph()), bulk(newGraph());
  for (unsigned int i = 0; i < nodeCount; ++i) {
    single->addNode();
    bulk->addNode();
  }
  Graph *sub = bulk->addSubGraph("sub");
  std::vector<unsigned int> singleIds, bulkIds;
  for (const auto &p : pairs)
    singleIds.push_back(single->addEdge(node(p.first), node(p.second)).id);
  for (std::size_t first = 0; first < pairs.size();) {
    const std::size_t count = std::min<std::size_t>(rng() % 700, pairs.size() - first);
    if (count % 3 == 0 && count != 0) { // one edge the ordinary way
      bulkIds.push_back(bulk->addEdge(node(pairs[first].first), node(pairs[first].second)).id);
      ++first;
      continue;
    }
    std::vector<node> ends;
    for (std::size_t i = first; i < first + count; ++i) {
      ends.push_back(node(pairs[i].first));
      ends.push_back(node(pairs[i].second));
    }
    std::vector<edge> added(count);
    addEdges(*bulk, ends.data(), count, added.data());
    for (const edge e : added)
      bulkIds.push_back(e.id);
    if (count % 2 == 0) { // a read in between
      node n = node(pairs[first].first);
      bulk->outDegree(n);
      sub->addNode(n);
    }
    first += count;
  }
  EXPECT_EQ(bulkIds, singleIds);
  EXPECT_EQ(bulk->numberOfEdges(), single->numberOfEdges());
  EXPECT_EQ(neighbourhoods(*bulk), neighbourhoods(*single));
}

TEST(Graph, EdgesGroupedBySourceAnswerAsEdgesAddedOneByOne) {
  // One batch grouped by source (the root graph keeps it packed), or the same edges written
  // into the arrays of newGraphOfOutEdges, with self-loops, parallel edges, a cycle, nodes
  // without edges and nodes with only incoming ones; then the same graph with its incoming
  // edges forgotten, with its edges set aside and restored, and grown by a node, an edge,
  // and a batch, each of which must leave it answering as the graph built edge by edge does.
  std::mt19937 rng(11);
  constexpr unsigned int nodeCount = 400;
  std::vector<std::pair<unsigned int, unsigned int>> pairs;
  for (int i = 0; i < 3000; ++i)
    pairs.emplace_back(rng() % (nodeCount - 50), rng() % nodeCount);
  pairs.emplace_back(7, 7);
  pairs.emplace_back(9, 3);
  pairs.emplace_back(9, 3);
  pairs.emplace_back(9, 4);
  pairs.emplace_back(9, 3);
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });

  for (const bool arrays : {false, true}) {
    SCOPED_TRACE(arrays ? "newGraphOfOutEdges" : "addEdges");
    std::unique_ptr<Graph> single(newGraph()), grouped;
    for (unsigned int i = 0; i < nodeCount; ++i)
      single->addNode();
    for (const auto &p : pairs)
      single->addEdge(node(p.first), node(p.second));
    if (arrays) {
      OutEdgeArrays out{};
      grouped.reset(newGraphOfOutEdges("grouped", nodeCount, pairs.size(), out));
      for (unsigned int n = 0, e = 0; n <= nodeCount; ++n) {
        out.firstOut[n] = e;
        while (e < pairs.size() && pairs[e].first == n)
          out.targets[e] = pairs[e].second, ++e;
      }
    } else {
      grouped.reset(newGraph());
      for (unsigned int i = 0; i < nodeCount; ++i)
        grouped->addNode();
      std::vector<node> ends;
      for (const auto &p : pairs) {
        ends.push_back(node(p.first));
        ends.push_back(node(p.second));
      }
      std::vector<edge> added(pairs.size());
      addEdges(*grouped, ends.data(), pairs.size(), added.data());
      for (std::size_t i = 0; i < added.size(); ++i)
        ASSERT_EQ(added[i].id, i);
    }
    prepareQueries(*grouped, 4);
    EXPECT_EQ(edgeEnds(*grouped), nullptr) << "the packed adjacency holds the ends";

    // A subgraph of every third edge sees only those.
    Graph *singleSub = single->addSubGraph(), *groupedSub = grouped->addSubGraph();
    for (unsigned int e = 0; e < pairs.size(); e += 3) {
      singleSub->addEdge(edge(e));
      groupedSub->addEdge(edge(e));
    }
    const auto same = [&](const char *stage) {
      SCOPED_TRACE(stage);
      ASSERT_EQ(grouped->numberOfEdges(), single->numberOfEdges());
      EXPECT_EQ(neighbourhoods(*grouped), neighbourhoods(*single));
      EXPECT_EQ(neighbourhoods(*groupedSub), neighbourhoods(*singleSub));
      EXPECT_EQ(AcyclicTest::isAcyclic(grouped.get()), AcyclicTest::isAcyclic(single.get()));
      EXPECT_EQ(ids(AcyclicTest::findCycle(grouped.get())),
                ids(AcyclicTest::findCycle(single.get())));
      for (unsigned int e = 0; e < single->numberOfEdges(); ++e) {
        EXPECT_EQ(grouped->edgeSource(edge(e)), single->edgeSource(edge(e)));
        EXPECT_EQ(grouped->edgeTarget(edge(e)), single->edgeTarget(edge(e)));
      }
    };
    same("packed");
    forgetIncoming(*grouped);
    same("incoming edges forgotten");
    ASSERT_TRUE(setEdgesAside(*grouped));
    EXPECT_EQ(grouped->numberOfEdges(), 0u);
    EXPECT_EQ(grouped->numberOfNodes(), nodeCount);
    EdgeEnds *back = restoreEdges(*grouped, pairs.size());
    ASSERT_NE(back, nullptr);
    for (std::size_t e = 0; e < pairs.size(); ++e)
      back[e] = EdgeEnds{pairs[e].first, pairs[e].second};
    same("set aside and restored");
    const node extra = grouped->addNode();
    EXPECT_EQ(single->addNode(), extra);
    same("a node added");
    EXPECT_EQ(grouped->addEdge(extra, node(2)), single->addEdge(extra, node(2)));
    same("an edge added");
    const node more[] = {node(5), node(1), node(extra), node(extra)};
    edge two[2];
    addEdges(*grouped, more, 2, two);
    EXPECT_EQ(two[0], single->addEdge(more[0], more[1]));
    EXPECT_EQ(two[1], single->addEdge(more[2], more[3]));
    same("a batch added");
  }
}

TEST(Graph, EdgesSetAsideComeBackAsTheyWere) {
  // A graph in blocks, its ends in hand: set aside, it has no edges; restored from the
  // ends it gave, it answers as before, its subgraph too.
  std::mt19937 rng(5);
  std::unique_ptr<Graph> g(newGraph()), reference(newGraph());
  for (int i = 0; i < 50; ++i) {
    g->addNode();
    reference->addNode();
  }
  for (int i = 0; i < 400; ++i) {
    const node a(rng() % 50), b(rng() % 50);
    g->addEdge(a, b);
    reference->addEdge(a, b);
  }
  Graph *sub = g->addSubGraph(), *referenceSub = reference->addSubGraph();
  for (unsigned int e = 1; e < 400; e += 4) {
    sub->addEdge(edge(e));
    referenceSub->addEdge(edge(e));
  }
  const EdgeEnds *ends = edgeEnds(*g);
  ASSERT_NE(ends, nullptr);
  const std::vector<EdgeEnds> kept(ends, ends + g->numberOfEdges());
  ASSERT_TRUE(setEdgesAside(*g));
  EXPECT_EQ(g->numberOfEdges(), 0u);
  EXPECT_FALSE(g->isElement(edge(0)));
  EdgeEnds *back = restoreEdges(*g, kept.size());
  std::copy(kept.begin(), kept.end(), back);
  EXPECT_EQ(neighbourhoods(*g), neighbourhoods(*reference));
  EXPECT_EQ(neighbourhoods(*sub), neighbourhoods(*referenceSub));
  EXPECT_FALSE(setEdgesAside(*sub)) << "only a root graph";
  EXPECT_EQ(restoreEdges(*sub, 1), nullptr);
}

TEST(Subgraph, HoldsOnlyTheElementsAddedToIt) {
  std::unique_ptr<Graph> root(newGraph());
  std::vector<node> n;
  for (int i = 0; i < 4; ++i)
    n.push_back(root->addNode());
  const edge e01 = root->addEdge(n[0], n[1]), e12 = root->addEdge(n[1], n[2]),
             e12b = root->addEdge(n[1], n[2]), e23 = root->addEdge(n[2], n[3]);
  (void)e23;

  Graph *sub = root->addSubGraph();
  sub->addEdge(e12); // brings its ends
  sub->addNode(n[0]);
  Graph *leaf = sub->addSubGraph();
  const node made = leaf->addNode(); // made in the root, and in every graph on the way

  EXPECT_EQ(root->numberOfNodes(), 5u);
  EXPECT_EQ(ids(sub->allNodes()), (std::vector<unsigned int>{n[1].id, n[2].id, n[0].id, made.id}));
  EXPECT_EQ(ids(sub->allEdges()), std::vector<unsigned int>{e12.id});
  EXPECT_EQ(ids(leaf->allNodes()), std::vector<unsigned int>{made.id});
  EXPECT_TRUE(sub->isElement(e12));
  EXPECT_FALSE(sub->isElement(e12b));
  EXPECT_FALSE(sub->isElement(e01));
  EXPECT_FALSE(sub->isElement(n[3]));
  EXPECT_FALSE(leaf->isElement(n[1]));

  // Degrees and neighbours count only the subgraph's edges.
  const struct {
    node at;
    std::vector<unsigned int> successors, predecessors;
  } cases[] = {
      {n[0], {}, {}},
      {n[1], {n[2].id}, {}},
      {n[2], {}, {n[1].id}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.at.id);
    EXPECT_EQ(ids(sub->successors(c.at)), c.successors);
    EXPECT_EQ(ids(sub->predecessors(c.at)), c.predecessors);
    EXPECT_EQ(sub->outDegree(c.at), c.successors.size());
    EXPECT_EQ(sub->inDegree(c.at), c.predecessors.size());
  }
  EXPECT_EQ(ids(sub->outgoingEdges(n[1])), std::vector<unsigned int>{e12.id});
  EXPECT_EQ(ids(root->outgoingEdges(n[1])), (std::vector<unsigned int>{e12.id, e12b.id}));
}

using EdgeList = std::vector<std::pair<unsigned int, unsigned int>>;

struct AcyclicCase {
  const char *name;
  unsigned int nodes;
  EdgeList edges;
  /// When not empty, the test runs on the subgraph of these edges (by index in edges).
  std::vector<unsigned int> subgraphEdges;
  bool acyclic;
};

void PrintTo(const AcyclicCase &c, std::ostream *os) {
  *os << c.name;
}

class Acyclic : public testing::TestWithParam<AcyclicCase> {};

/// A returned cycle must be one: distinct nodes, each with an edge of graph to the next.
void expectCycle(const Graph *graph, const std::vector<node> &cycle) {
  ASSERT_FALSE(cycle.empty());
  std::set<unsigned int> distinct;
  for (node n : cycle)
    distinct.insert(n.id);
  EXPECT_EQ(distinct.size(), cycle.size()) << "a node is repeated";
  for (size_t i = 0; i < cycle.size(); ++i) {
    const node from = cycle[i], to = cycle[(i + 1) % cycle.size()];
    EXPECT_TRUE(graph->isElement(from));
    const std::vector<unsigned int> next = ids(graph->successors(from));
    EXPECT_NE(std::find(next.begin(), next.end(), to.id), next.end())
        << "no edge " << from.id << " -> " << to.id;
  }
}

TEST_P(Acyclic, FindsDirectedCycles) {
  const AcyclicCase &c = GetParam();
  std::unique_ptr<Graph> root(newGraph());
  std::vector<node> nodes;
  for (unsigned int i = 0; i < c.nodes; ++i)
    nodes.push_back(root->addNode());
  std::vector<edge> edges;
  for (const auto &e : c.edges)
    edges.push_back(root->addEdge(nodes[e.first], nodes[e.second]));
  Graph *graph = root.get();
  if (!c.subgraphEdges.empty()) {
    graph = root->addSubGraph();
    for (node n : nodes)
      graph->addNode(n);
    for (unsigned int i : c.subgraphEdges)
      graph->addEdge(edges[i]);
    // And once more one level down, where ids are sparse among the root's.
    Graph *inner = graph->addSubGraph();
    for (unsigned int i : c.subgraphEdges)
      inner->addEdge(edges[i]);
    EXPECT_EQ(AcyclicTest::isAcyclic(inner), c.acyclic) << "in the inner subgraph";
  }

  EXPECT_EQ(AcyclicTest::isAcyclic(graph), c.acyclic);
  const std::vector<node> cycle = AcyclicTest::findCycle(graph);
  if (c.acyclic)
    EXPECT_TRUE(cycle.empty());
  else
    expectCycle(graph, cycle);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, Acyclic,
    testing::Values(
        AcyclicCase{"empty", 0, {}, {}, true}, AcyclicCase{"one_node", 1, {}, {}, true},
        AcyclicCase{"self_loop", 1, {{0, 0}}, {}, false},
        AcyclicCase{"self_loop_among_a_dag", 3, {{0, 1}, {1, 1}, {1, 2}}, {}, false},
        AcyclicCase{"two_cycle", 2, {{0, 1}, {1, 0}}, {}, false},
        AcyclicCase{"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, {}, false},
        AcyclicCase{"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {}, true},
        // Edges that all ascend tell acyclic at once; others need the full test.
        AcyclicCase{"acyclic_against_the_ids", 3, {{2, 1}, {1, 0}, {2, 0}}, {}, true},
        AcyclicCase{"ascending_but_the_last", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 1}}, {}, false},
        AcyclicCase{"parallel_edges", 2, {{0, 1}, {0, 1}, {0, 1}}, {}, true},
        AcyclicCase{"parallel_edges_back", 2, {{0, 1}, {0, 1}, {1, 0}}, {}, false},
        // The cycle lies downstream of nodes that are not on it.
        AcyclicCase{"cycle_below_a_path", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {3, 4}}, {}, false},
        AcyclicCase{"cycle_above_a_path", 4, {{0, 1}, {1, 0}, {1, 2}, {2, 3}}, {}, false},
        // The first node in order is only downstream of the cycle.
        AcyclicCase{"cycle_upstream_of_the_first_node", 3, {{1, 2}, {2, 1}, {2, 0}}, {}, false},
        AcyclicCase{"cycle_in_second_component", 5, {{0, 1}, {2, 3}, {3, 4}, {4, 2}}, {}, false},
        AcyclicCase{"subgraph_without_closing_edge", 3, {{0, 1}, {1, 2}, {2, 0}}, {0, 1}, true},
        AcyclicCase{"subgraph_without_self_loop", 2, {{0, 1}, {1, 1}}, {0}, true},
        AcyclicCase{
            "subgraph_keeping_the_cycle", 4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}}, {1, 2}, false}),
    [](const testing::TestParamInfo<AcyclicCase> &info) { return std::string(info.param.name); });

TEST(AcyclicChain, TenMillionNodesWithoutRecursion) {
  const unsigned int count = 10000000;
  std::unique_ptr<Graph> graph(newGraph());
  graph->reserve(count, count);
  node previous = graph->addNode();
  const node first = previous;
  for (unsigned int i = 1; i < count; ++i) {
    const node n = graph->addNode();
    graph->addEdge(previous, n);
    previous = n;
  }
  EXPECT_TRUE(AcyclicTest::isAcyclic(graph.get()));
  EXPECT_TRUE(AcyclicTest::findCycle(graph.get()).empty());
  // Closing the chain makes one cycle through every node.
  graph->addEdge(previous, first);
  EXPECT_FALSE(AcyclicTest::isAcyclic(graph.get()));
  EXPECT_EQ(AcyclicTest::findCycle(graph.get()).size(), count);
}

} // namespace
} // namespace qrn
