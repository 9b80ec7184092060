// Test support for the traversal: test doubles of the host and a runner of small weighted graphs.
#ifndef QUARN_TESTS_TRAVERSALSUPPORT_H
#define QUARN_TESTS_TRAVERSALSUPPORT_H

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/DoubleProperty.h>
#include <quarn/ForEach.h>
#include <quarn/Graph.h>
#include <quarn/PropertyInterface.h>

#include "support/VessomFixture.h"

namespace qrn::test {

/// Walks a list that it owns, and keeps *live counting the iterators not yet deleted.
template <typename T> class ListIterator : public Iterator<T> {
public:
  ListIterator(std::vector<T> items, int *live) : items(std::move(items)), live(live) { ++*live; }
  ~ListIterator() override { --*live; }
  T next() override { return items[position++]; }
  bool hasNext() override { return position < items.size(); }

private:
  std::vector<T> items;
  std::size_t position = 0;
  int *live;
};

/// A host graph whose node and neighbourhood iterators list their elements in another order
/// than the wrapped graph's: reversed, or shuffled anew on every call. Everything else is the
/// wrapped graph's. The lookup can also be made to see a property that it cannot give, as a
/// host with a broken property table would, and the iterator queries to run out of memory.
class ReorderedGraph : public Graph {
public:
  enum Order { Same, Reversed, Shuffled };

  ReorderedGraph(Graph *inner, Order order, unsigned int seed = 0)
      : inner(inner), order(order), random(seed) {}

  /// hasProperty and hasLocalProperty say yes to name, and findProperty gives null for it.
  void hideProperty(const std::string &name) { hidden = name; }
  /// The iterator query after the next requests ones throws std::bad_alloc.
  void failAfter(unsigned int requests) { requestsLeft = requests; }
  unsigned int attachCalls = 0;
  /// Iterators handed out and not yet deleted.
  int liveIterators() const { return live; }

  node addNode() override { return inner->addNode(); }
  void addNode(node n) override { inner->addNode(n); }
  edge addEdge(node src, node tgt) override { return inner->addEdge(src, tgt); }
  void addEdge(edge e) override { inner->addEdge(e); }
  void reserve(unsigned int nodes, unsigned int edges) override { inner->reserve(nodes, edges); }
  Graph *addSubGraph(const std::string &name) override { return inner->addSubGraph(name); }
  void delSubGraph(Graph *subGraph) override { inner->delSubGraph(subGraph); }
  Graph *getSuperGraph() const override { return inner->getSuperGraph(); }
  Graph *getRoot() const override { return inner->getRoot(); }
  const std::string &getName() const override { return inner->getName(); }
  unsigned int numberOfNodes() const override { return inner->numberOfNodes(); }
  unsigned int numberOfEdges() const override { return inner->numberOfEdges(); }
  bool isElement(node n) const override { return inner->isElement(n); }
  bool isElement(edge e) const override { return inner->isElement(e); }
  Iterator<node> *allNodes() const override { return reorder(inner->allNodes()); }
  Iterator<edge> *allEdges() const override { return reorder(inner->allEdges()); }
  unsigned int inDegree(node n) const override { return inner->inDegree(n); }
  unsigned int outDegree(node n) const override { return inner->outDegree(n); }
  Iterator<node> *predecessors(node n) const override { return reorder(inner->predecessors(n)); }
  Iterator<node> *successors(node n) const override { return reorder(inner->successors(n)); }
  Iterator<edge> *outgoingEdges(node n) const override { return reorder(inner->outgoingEdges(n)); }
  Iterator<edge> *incomingEdges(node n) const override { return reorder(inner->incomingEdges(n)); }
  node edgeSource(edge e) const override { return inner->edgeSource(e); }
  node edgeTarget(edge e) const override { return inner->edgeTarget(e); }
  bool hasProperty(const std::string &name) const override {
    return name == hidden || inner->hasProperty(name);
  }
  bool hasLocalProperty(const std::string &name) const override {
    return name == hidden || inner->hasLocalProperty(name);
  }
  PropertyInterface *findProperty(const std::string &name) const override {
    return name == hidden ? nullptr : inner->findProperty(name);
  }
  void attachLocalProperty(const std::string &name, PropertyInterface *prop) override {
    ++attachCalls;
    inner->attachLocalProperty(name, prop);
  }
  Iterator<std::string> *getLocalProperties() const override { return inner->getLocalProperties(); }

private:
  template <typename T> Iterator<T> *reorder(Iterator<T> *it) const {
    if (requestsLeft == 0) {
      delete it;
      throw std::bad_alloc();
    }
    --requestsLeft;
    std::vector<T> items;
    T item;
    forEach (item, it) {
      items.push_back(item);
    }
    if (order == Reversed)
      std::reverse(items.begin(), items.end());
    else if (order == Shuffled)
      std::shuffle(items.begin(), items.end(), random);
    return new ListIterator<T>(std::move(items), &live);
  }

  Graph *inner;
  Order order;
  std::string hidden;
  mutable std::mt19937 random;
  mutable unsigned int requestsLeft = std::numeric_limits<unsigned int>::max();
  mutable int live = 0;
};

/// A result property that counts the setNodeValue calls each node receives.
class CountingProperty : public DoubleProperty {
public:
  explicit CountingProperty(Graph *graph) : DoubleProperty(graph, "result") {}
  void setNodeValue(const node n, const double &value) override {
    if (n.id >= calls.size())
      calls.resize(n.id + 1, 0);
    ++calls[n.id];
    DoubleProperty::setNodeValue(n, value);
  }
  unsigned int callsOf(node n) const { return n.id < calls.size() ? calls[n.id] : 0; }
  void forgetCalls() { calls.clear(); }

private:
  std::vector<unsigned int> calls;
};

/// A property of another value type than double, to stand under the name "dist".
class TextProperty : public PropertyInterface {
public:
  TextProperty(Graph *graph, const std::string &name) : PropertyInterface(graph, name) {}
  std::string getTypename() const override { return "string"; }
  std::string getNodeStringValue(node) const override { return ""; }
  std::string getEdgeStringValue(edge) const override { return ""; }
  bool setNodeStringValue(node, const std::string &) override { return false; }
  bool setEdgeStringValue(edge, const std::string &) override { return false; }
};

/// A graph given by its number of nodes (0, 1, ... in the order they are created) and its
/// edges with their "dist" weights.
struct WeightedEdge {
  unsigned int source, target;
  double weight;
};
struct Case {
  unsigned int nodes;
  std::vector<WeightedEdge> edges;
};

/// How a case is handed to the plug-in.
enum class Host {
  Root,     // the root graph itself
  Reversed, // iterators listing everything backwards
  Shuffled, // iterators shuffled on every call
  SubGraph, // a subgraph of a root that holds more nodes and heavier edges, "dist" inherited
};
struct Variant {
  const char *name;
  Host host;
  unsigned int seed;
};
inline void PrintTo(const Variant &variant, std::ostream *os) {
  *os << variant.name;
}

inline const std::vector<Variant> &allVariants() {
  static const std::vector<Variant> variants = {
      {"Root", Host::Root, 0},          {"Reversed", Host::Reversed, 0},
      {"Shuffled1", Host::Shuffled, 1}, {"Shuffled2", Host::Shuffled, 2},
      {"Shuffled3", Host::Shuffled, 3}, {"SubGraph", Host::SubGraph, 0},
  };
  return variants;
}

/// What check and run did with a case; values and calls are listed by case node.
struct Outcome {
  bool accepted = false;
  std::string message;
  bool ran = false;
  std::vector<double> values;
  std::vector<unsigned int> calls;
};

/// The message check is handed; an acceptance must leave it as it is.
inline const char *untouchedMessage() {
  return "left as it was";
}

/// Builds the case as the variant says, fills the result with stale values, then calls check
/// and, whatever check said (as a host that skips check would), run.
inline Outcome runCase(const Case &c, const Variant &variant) {
  loadVessom();
  std::unique_ptr<Graph> root(newGraph("root"));
  // In the subgraph variant an extra node comes first, so the case's ids do not start at 0,
  // and the root holds edges that the subgraph does not: heavy ones to and from the extra
  // node (a cycle in the root) and a heavy copy of each case edge.
  node extra;
  if (variant.host == Host::SubGraph)
    extra = root->addNode();
  std::vector<node> nodes;
  for (unsigned int i = 0; i < c.nodes; ++i)
    nodes.push_back(root->addNode());
  DoubleProperty *dist = new DoubleProperty(root.get(), "dist");
  root->attachLocalProperty("dist", dist);
  std::vector<edge> edges;
  for (const WeightedEdge &we : c.edges) {
    edges.push_back(root->addEdge(nodes[we.source], nodes[we.target]));
    dist->setEdgeValue(edges.back(), we.weight);
  }

  Graph *graph = root.get();
  std::unique_ptr<ReorderedGraph> reordered;
  switch (variant.host) {
  case Host::Root:
    break;
  case Host::Reversed:
    reordered.reset(new ReorderedGraph(root.get(), ReorderedGraph::Reversed));
    graph = reordered.get();
    break;
  case Host::Shuffled:
    reordered.reset(new ReorderedGraph(root.get(), ReorderedGraph::Shuffled, variant.seed));
    graph = reordered.get();
    break;
  case Host::SubGraph:
    for (const WeightedEdge &we : c.edges)
      dist->setEdgeValue(root->addEdge(nodes[we.source], nodes[we.target]), 1000.0);
    for (node n : nodes) {
      dist->setEdgeValue(root->addEdge(n, extra), 1000.0);
      dist->setEdgeValue(root->addEdge(extra, n), 1000.0);
    }
    graph = root->addSubGraph("part");
    for (auto n = nodes.rbegin(); n != nodes.rend(); ++n)
      graph->addNode(*n);
    for (edge e : edges)
      graph->addEdge(e);
    break;
  }

  CountingProperty result(root.get());
  for (unsigned int id = 0; id < root->numberOfNodes(); ++id)
    result.setNodeValue(node(id), 99.0);
  result.forgetCalls();

  Outcome outcome;
  VessomRun run(graph, &result);
  EXPECT_NE(run.algorithm, nullptr);
  if (run.algorithm == nullptr)
    return outcome;
  outcome.message = untouchedMessage();
  outcome.accepted = run.algorithm->check(outcome.message);
  outcome.ran = run.algorithm->run();
  EXPECT_EQ(root->findProperty("dist"), dist) << "the graph's own \"dist\" must stay in place";
  if (variant.host == Host::SubGraph) {
    EXPECT_FALSE(graph->hasLocalProperty("dist")) << "the inherited \"dist\" must be used";
  }
  for (node n : nodes) {
    outcome.values.push_back(result.getNodeValue(n));
    outcome.calls.push_back(result.callsOf(n));
  }
  return outcome;
}

} // namespace qrn::test

#endif // QUARN_TESTS_TRAVERSALSUPPORT_H
