// RootGraph: the graph that holds the elements, private to the host library. Its own
// algorithms (the acyclicity test, bulk edges) read its adjacency in place.
#ifndef QUARN_CORE_ROOTGRAPH_H
#define QUARN_CORE_ROOTGRAPH_H

#include <algorithm>
#include <atomic>
#include <cassert>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <quarn/Graph.h>

#include "Adjacency.h"
#include "GraphIterators.h"

// The classes are the library's own: no symbol of theirs is exported.
#define QUARN_CORE_PRIVATE __attribute__((visibility("hidden")))

namespace qrn {

/// What the root and its subgraphs share: the place in the hierarchy and the properties.
class QUARN_CORE_PRIVATE GraphBase : public Graph {
public:
  GraphBase(GraphBase *super, const std::string &name) : super(super), name(name) {}
  ~GraphBase() override {
    for (Graph *sub : subGraphs)
      delete sub;
    for (auto &entry : properties)
      delete entry.second;
  }

  Graph *addSubGraph(const std::string &name) override;
  void delSubGraph(Graph *subGraph) override {
    auto it = std::find(subGraphs.begin(), subGraphs.end(), subGraph);
    if (it == subGraphs.end())
      return;
    subGraphs.erase(it);
    delete subGraph;
  }
  Graph *getSuperGraph() const override { return super != nullptr ? super : root(); }
  Graph *getRoot() const override { return root(); }
  const std::string &getName() const override { return name; }

  bool hasProperty(const std::string &name) const override { return findProperty(name) != nullptr; }
  bool hasLocalProperty(const std::string &name) const override {
    return properties.count(name) != 0;
  }
  PropertyInterface *findProperty(const std::string &name) const override {
    for (const GraphBase *g = this; g != nullptr; g = g->super) {
      auto it = g->properties.find(name);
      if (it != g->properties.end())
        return it->second;
    }
    return nullptr;
  }
  void attachLocalProperty(const std::string &name, PropertyInterface *prop) override {
    PropertyInterface *&slot = properties[name];
    if (slot != prop)
      delete slot;
    slot = prop;
  }
  Iterator<std::string> *getLocalProperties() const override {
    return new KeyIterator<std::map<std::string, PropertyInterface *>>(properties);
  }

protected:
  virtual Graph *root() const = 0;

  GraphBase *super; // null for the root
  std::string name;
  std::vector<Graph *> subGraphs;
  std::map<std::string, PropertyInterface *> properties;
};

/// Holds every node and edge. Each node's edges sit in one block together with the node at
/// their far end (AdjacencyTable), so the neighbourhood queries walk contiguous memory and
/// never look up the edge table.
class QUARN_CORE_PRIVATE RootGraph final : public GraphBase {
public:
  explicit RootGraph(const std::string &name) : GraphBase(nullptr, name) {}

  /// graph as the root graph it is, or null for a subgraph. Every root graph is a RootGraph:
  /// newGraph() is the only way to make one.
  static RootGraph *of(Graph *graph) {
    return graph->getRoot() == graph ? static_cast<RootGraph *>(graph) : nullptr;
  }
  static const RootGraph *of(const Graph *graph) {
    return graph->getRoot() == graph ? static_cast<const RootGraph *>(graph) : nullptr;
  }

  node addNode() override {
    adjacency.addNode();
    unsettled.store(true, std::memory_order_release); // its entry is made at the next read
    return node(adjacency.size() - 1);
  }
  void addNode(node) override {} // every node of the graph is already here
  edge addEdge(node src, node tgt) override {
    if (!isElement(src) || !isElement(tgt))
      return edge();
    settle();
    restoreEnds();
    adjacency.unpack(ends.data(), ends.size());
    const edge e(static_cast<unsigned int>(ends.size()));
    ends.push_back({src.id, tgt.id});
    adjacency.addEdge(e.id, src.id, tgt.id);
    settled.store(ends.size(), std::memory_order_relaxed);
    return e;
  }
  void addEdge(edge) override {}
  /// addEdge for each (source, target) pair. The edges enter the adjacency together, when
  /// it is next read (settle): the blocks then grow once each, to their final size.
  void addEdges(const node *pairs, std::size_t count, edge *added) {
    const unsigned int size = adjacency.size();
    restoreEnds();
    for (std::size_t i = 0; i < count; ++i) {
      const node src = pairs[2 * i], tgt = pairs[2 * i + 1];
      if (src.id >= size || tgt.id >= size) {
        added[i] = edge();
        continue;
      }
      added[i] = edge(static_cast<unsigned int>(ends.size()));
      ends.push_back({src.id, tgt.id});
    }
    if (settled.load(std::memory_order_relaxed) != ends.size())
      unsettled.store(true, std::memory_order_release);
  }
  const AdjacencyTable &table() const {
    settle();
    return adjacency;
  }
  /// Brings the edges addEdges left out into the adjacency now, on up to threads threads.
  /// A packed table holds the edge ends from then on, and the graph's own are freed: no
  /// other thread may read the graph meanwhile.
  void settle(unsigned int threads) {
    if (unsettled.load(std::memory_order_acquire))
      settleNow(threads);
    if (adjacency.packed() && !endsPacked && ends.size() == adjacency.packedEdges()) {
      ends = decltype(ends)();
      endsPacked = true;
    }
  }
  /// The packed form of edges edges, grouped by source, over the graph's nodes, before it
  /// has any edge: the caller fills the arrays (newGraphOfOutEdges).
  OutEdgeArrays adoptOutEdges(std::size_t edges) {
    adjacency.adoptOutEdges(adjacency.size(), edges, true);
    ends = decltype(ends)();
    endsPacked = true;
    settled.store(edges, std::memory_order_relaxed);
    unsettled.store(true, std::memory_order_release); // the incoming edges are still to come
    return OutEdgeArrays{adjacency.packedOutStarts(), adjacency.packedTargetsToWrite()};
  }
  void forgetIncoming() {
    if (!adjacency.packed())
      return;
    adjacency.forgetIncoming();
    unsettled.store(true, std::memory_order_release);
  }
  /// The edge ends by edge id, unless the packed adjacency holds them.
  const EdgeEnds *edgeEnds() const { return endsPacked ? nullptr : ends.data(); }
  void setEdgesAside() {
    ends = decltype(ends)();
    adjacency.clear();
    endsPacked = false;
    settled.store(0, std::memory_order_relaxed);
    unsettled.store(adjacency.size() != 0, std::memory_order_release);
    sourceHint.forget();
    targetHint.forget();
  }
  EdgeEnds *restoreEdges(std::size_t count) {
    setEdgesAside();
    ends.resize(count);
    unsettled.store(true, std::memory_order_release);
    return ends.data();
  }
  void reserve(unsigned int nodes, unsigned int edges) override {
    adjacency.reserve(nodes);
    ends.reserve(edges);
  }

  unsigned int numberOfNodes() const override { return adjacency.size(); }
  unsigned int numberOfEdges() const override {
    return static_cast<unsigned int>(endsPacked ? adjacency.packedEdges() : ends.size());
  }
  bool isElement(node n) const override { return n.id < adjacency.size(); }
  bool isElement(edge e) const override { return e.id < numberOfEdges(); }
  Iterator<node> *allNodes() const override { return new RangeIterator<node>(numberOfNodes()); }
  Iterator<edge> *allEdges() const override { return new RangeIterator<edge>(numberOfEdges()); }
  // The queries of an element take one of the graph's: another id reads past the tables.
  unsigned int inDegree(node n) const override {
    assert(isElement(n));
    return table().inDegree(n.id);
  }
  unsigned int outDegree(node n) const override {
    assert(isElement(n));
    return table().outDegree(n.id);
  }
  Iterator<node> *predecessors(node n) const override {
    assert(isElement(n));
    const AdjacencyTable &a = table();
    if (a.packed())
      return packedIterator<node, false>(n.id, nullptr);
    return new AdjacentIterator<node, true>(a.inLow(n.id), a.inHigh(n.id), nullptr);
  }
  Iterator<node> *successors(node n) const override {
    assert(isElement(n));
    const AdjacencyTable &a = table();
    if (a.packed())
      return packedIterator<node, true>(n.id, nullptr);
    return new AdjacentIterator<node, false>(a.outBegin(n.id), a.outEnd(n.id), nullptr);
  }
  Iterator<edge> *outgoingEdges(node n) const override {
    assert(isElement(n));
    const AdjacencyTable &a = table();
    if (a.packed())
      return packedIterator<edge, true>(n.id, nullptr);
    return new AdjacentIterator<edge, false>(a.outBegin(n.id), a.outEnd(n.id), &targetHint);
  }
  Iterator<edge> *incomingEdges(node n) const override {
    assert(isElement(n));
    const AdjacencyTable &a = table();
    if (a.packed())
      return packedIterator<edge, false>(n.id, nullptr);
    return new AdjacentIterator<edge, true>(a.inLow(n.id), a.inHigh(n.id), &sourceHint);
  }
  /// Node n's outgoing (Outgoing) or incoming edges in the packed adjacency, as T; with
  /// members only the edges marked in it. The adjacency is packed().
  template <typename T, bool Outgoing>
  Iterator<T> *packedIterator(unsigned int n, const std::vector<bool> *members) const {
    const AdjacencyTable &a = table();
    if constexpr (Outgoing)
      return new PackedOutIterator<T>(a.packedOutFirst(n), a.packedOutFirst(n + 1),
                                      a.packedTargets(), members);
    else if (a.packedInSourcesOnly())
      return new PackedSourceIterator<T>(a.packedInSourcesBegin(n), a.packedInSourcesEnd(n), n,
                                         a.packedOutStarts(), a.packedTargets(), members,
                                         &sourceHint);
    else
      return new PackedInIterator<T>(a.packedInBegin(n), a.packedInEnd(n), members, &sourceHint);
  }
  /// The targets of n's outgoing edges, first added first, each passed to f.
  template <typename F> void forEachTarget(unsigned int n, F f) const {
    const AdjacencyTable &a = table();
    if (a.packed()) {
      for (unsigned int e = a.packedOutFirst(n), last = a.packedOutFirst(n + 1); e != last; ++e)
        f(a.packedTargets()[e]);
      return;
    }
    for (const AdjacentEdge *x = a.outBegin(n), *end = a.outEnd(n); x != end; ++x)
      f(x->node);
  }
  node edgeSource(edge e) const override {
    assert(isElement(e));
    unsigned int n;
    if (sourceHint.recall(e.id, n))
      return node(n);
    return node(endsPacked ? adjacency.packedSource(e.id) : ends[e.id].source);
  }
  node edgeTarget(edge e) const override {
    assert(isElement(e));
    unsigned int n;
    if (targetHint.recall(e.id, n))
      return node(n);
    return node(endsPacked ? adjacency.packedTargets()[e.id] : ends[e.id].target);
  }

  /// Every edge leads from a lower to a higher node id, which leaves no room for a cycle.
  /// Stops at the first edge that does not; reads no adjacency.
  bool edgesAscend() const {
    if (endsPacked)
      return adjacency.packedAscends();
    return std::all_of(ends.begin(), ends.end(),
                       [](const EdgeEnds &e) { return e.source < e.target; });
  }

  EdgeHint *sourceHintOf() const { return &sourceHint; }
  EdgeHint *targetHintOf() const { return &targetHint; }

protected:
  Graph *root() const override { return const_cast<RootGraph *>(this); }

private:
  /// Brings the edges that addEdges left out into the adjacency. The first reader does it;
  /// concurrent readers wait for it rather than see a half-built table.
  void settle() const {
    if (unsettled.load(std::memory_order_acquire))
      settleNow();
  }
  void settleNow(unsigned int threads = 1) const {
    std::lock_guard<std::mutex> lock(settling);
    if (!unsettled.load(std::memory_order_relaxed))
      return;
    const std::size_t first = settled.load(std::memory_order_relaxed);
    // A graph given all its edges at once, grouped by source, is kept packed; edges added
    // later to a packed one unpack it (they restore its ends first). Nodes alone leave it
    // as it is.
    if (endsPacked || first == ends.size()) {
      adjacency.makeNodes();
      adjacency.makeIncoming(threads);
    } else if (first == 0 && adjacency.pack(ends.data(), ends.size(), threads)) {
      settled.store(ends.size(), std::memory_order_relaxed);
    } else {
      adjacency.unpack(ends.data(), first);
      adjacency.addEdges(static_cast<unsigned int>(first), ends.data() + first, ends.size() - first,
                         threads);
      settled.store(ends.size(), std::memory_order_relaxed);
    }
    unsettled.store(false, std::memory_order_release);
  }

  /// The ends as the packed table held them, before edges are added to it.
  void restoreEnds() {
    if (!endsPacked)
      return;
    const AdjacencyTable &a = adjacency;
    ends.resize(a.packedEdges());
    for (unsigned int n = 0; n < a.size(); ++n)
      for (unsigned int e = a.packedOutFirst(n); e != a.packedOutFirst(n + 1); ++e)
        ends[e] = EdgeEnds{n, a.packedTargets()[e]};
    endsPacked = false;
  }

  // The edges [0, settled) are in the adjacency; the rest only in ends, until settle().
  // With endsPacked, ends is empty and the packed table holds every edge's ends (settle with
  // threads, the hosts' prepareQueries, frees them).
  mutable AdjacencyTable adjacency;                        // indexed by node id
  std::vector<EdgeEnds, HugePageAllocator<EdgeEnds>> ends; // indexed by edge id
  bool endsPacked = false;
  mutable std::atomic<std::size_t> settled{0};
  mutable std::atomic<bool> unsettled{false};
  mutable std::mutex settling;
  // Written by the edge iterators, which const queries hand out.
  mutable EdgeHint sourceHint, targetHint;
};

} // namespace qrn

#endif // QUARN_CORE_ROOTGRAPH_H
