// The host graph: a root graph holding the elements and subgraphs selecting among them.
#include <quarn/Graph.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <quarn/PropertyInterface.h>

#include "GraphIterators.h"
#include "RootAdjacency.h"

namespace qrn {

Graph::~Graph() {}

namespace {

/// What the root and its subgraphs share: the place in the hierarchy and the properties.
class GraphBase : public Graph {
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
class RootGraph final : public GraphBase {
public:
  explicit RootGraph(const std::string &name) : GraphBase(nullptr, name) {}

  node addNode() override {
    adjacency.addNode();
    return node(adjacency.size() - 1);
  }
  void addNode(node) override {} // every node of the graph is already here
  edge addEdge(node src, node tgt) override {
    if (!isElement(src) || !isElement(tgt))
      return edge();
    settle();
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
  void reserve(unsigned int nodes, unsigned int edges) override {
    adjacency.reserve(nodes);
    ends.reserve(edges);
  }

  unsigned int numberOfNodes() const override { return adjacency.size(); }
  unsigned int numberOfEdges() const override { return static_cast<unsigned int>(ends.size()); }
  bool isElement(node n) const override { return n.id < adjacency.size(); }
  bool isElement(edge e) const override { return e.id < ends.size(); }
  Iterator<node> *allNodes() const override { return new RangeIterator<node>(numberOfNodes()); }
  Iterator<edge> *allEdges() const override { return new RangeIterator<edge>(numberOfEdges()); }
  unsigned int inDegree(node n) const override { return table().inDegree(n.id); }
  unsigned int outDegree(node n) const override { return table().outDegree(n.id); }
  Iterator<node> *predecessors(node n) const override {
    const AdjacencyTable &a = table();
    return new AdjacentIterator<node, true>(a.inLow(n.id), a.inHigh(n.id), nullptr);
  }
  Iterator<node> *successors(node n) const override {
    const AdjacencyTable &a = table();
    return new AdjacentIterator<node, false>(a.outBegin(n.id), a.outEnd(n.id), nullptr);
  }
  Iterator<edge> *outgoingEdges(node n) const override {
    const AdjacencyTable &a = table();
    return new AdjacentIterator<edge, false>(a.outBegin(n.id), a.outEnd(n.id), &targetHint);
  }
  Iterator<edge> *incomingEdges(node n) const override {
    const AdjacencyTable &a = table();
    return new AdjacentIterator<edge, true>(a.inLow(n.id), a.inHigh(n.id), &sourceHint);
  }
  node edgeSource(edge e) const override {
    unsigned int n;
    return node(sourceHint.recall(e.id, n) ? n : ends[e.id].source);
  }
  node edgeTarget(edge e) const override {
    unsigned int n;
    return node(targetHint.recall(e.id, n) ? n : ends[e.id].target);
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
  void settleNow() const {
    std::lock_guard<std::mutex> lock(settling);
    if (!unsettled.load(std::memory_order_relaxed))
      return;
    const std::size_t first = settled.load(std::memory_order_relaxed);
    adjacency.addEdges(static_cast<unsigned int>(first), ends.data() + first, ends.size() - first);
    settled.store(ends.size(), std::memory_order_relaxed);
    unsettled.store(false, std::memory_order_release);
  }

  // The edges [0, settled) are in the adjacency; the rest only in ends, until settle().
  mutable AdjacencyTable adjacency;                        // indexed by node id
  std::vector<EdgeEnds, HugePageAllocator<EdgeEnds>> ends; // indexed by edge id
  mutable std::atomic<std::size_t> settled{0};
  mutable std::atomic<bool> unsettled{false};
  mutable std::mutex settling;
  // Written by the edge iterators, which const queries hand out.
  mutable EdgeHint sourceHint, targetHint;
};

/// A subset of its super graph's nodes and edges, in the order they were added to it.
class SubGraph final : public GraphBase {
public:
  SubGraph(GraphBase *super, const std::string &name)
      : GraphBase(super, name), rootGraphPtr(static_cast<RootGraph *>(super->getRoot())) {}

  node addNode() override {
    const node n = rootGraph()->addNode();
    addNode(n);
    return n;
  }
  void addNode(node n) override {
    if (isElement(n) || !rootGraph()->isElement(n))
      return;
    super->addNode(n);
    mark(nodeIn, n.id);
    nodes.push_back(n.id);
  }
  edge addEdge(node src, node tgt) override {
    const edge e = rootGraph()->addEdge(src, tgt);
    if (e.isValid())
      addEdge(e);
    return e;
  }
  void addEdge(edge e) override {
    if (isElement(e) || !rootGraph()->isElement(e))
      return;
    super->addEdge(e);
    addNode(rootGraph()->edgeSource(e));
    addNode(rootGraph()->edgeTarget(e));
    mark(edgeIn, e.id);
    edges.push_back(e.id);
  }
  void reserve(unsigned int nodes, unsigned int edges) override {
    rootGraph()->reserve(nodes, edges);
  }

  unsigned int numberOfNodes() const override { return static_cast<unsigned int>(nodes.size()); }
  unsigned int numberOfEdges() const override { return static_cast<unsigned int>(edges.size()); }
  bool isElement(node n) const override { return n.id < nodeIn.size() && nodeIn[n.id]; }
  bool isElement(edge e) const override { return e.id < edgeIn.size() && edgeIn[e.id]; }
  Iterator<node> *allNodes() const override {
    return new IdIterator<node>(nodes.data(), nodes.data() + nodes.size());
  }
  Iterator<edge> *allEdges() const override {
    return new IdIterator<edge>(edges.data(), edges.data() + edges.size());
  }
  unsigned int inDegree(node n) const override {
    const AdjacencyTable &a = table();
    return count(a.inLow(n.id), a.inHigh(n.id));
  }
  unsigned int outDegree(node n) const override {
    const AdjacencyTable &a = table();
    return count(a.outBegin(n.id), a.outEnd(n.id));
  }
  Iterator<node> *predecessors(node n) const override {
    const AdjacencyTable &a = table();
    return new FilteredAdjacentIterator<node, true>(a.inLow(n.id), a.inHigh(n.id), &edgeIn,
                                                    nullptr);
  }
  Iterator<node> *successors(node n) const override {
    const AdjacencyTable &a = table();
    return new FilteredAdjacentIterator<node, false>(a.outBegin(n.id), a.outEnd(n.id), &edgeIn,
                                                     nullptr);
  }
  Iterator<edge> *outgoingEdges(node n) const override {
    const AdjacencyTable &a = table();
    return new FilteredAdjacentIterator<edge, false>(a.outBegin(n.id), a.outEnd(n.id), &edgeIn,
                                                     rootGraph()->targetHintOf());
  }
  Iterator<edge> *incomingEdges(node n) const override {
    const AdjacencyTable &a = table();
    return new FilteredAdjacentIterator<edge, true>(a.inLow(n.id), a.inHigh(n.id), &edgeIn,
                                                    rootGraph()->sourceHintOf());
  }
  node edgeSource(edge e) const override { return rootGraph()->edgeSource(e); }
  node edgeTarget(edge e) const override { return rootGraph()->edgeTarget(e); }

protected:
  Graph *root() const override { return rootGraphPtr; }

private:
  RootGraph *rootGraph() const { return rootGraphPtr; }
  const AdjacencyTable &table() const { return rootGraphPtr->table(); }
  static void mark(std::vector<bool> &set, unsigned int id) {
    if (id >= set.size())
      set.resize(id + 1);
    set[id] = true;
  }
  unsigned int count(const AdjacentEdge *begin, const AdjacentEdge *end) const {
    return static_cast<unsigned int>(std::count_if(
        begin, end, [this](const AdjacentEdge &a) { return isElement(edge(a.edge)); }));
  }

  RootGraph *rootGraphPtr;
  std::vector<unsigned int> nodes, edges;
  std::vector<bool> nodeIn, edgeIn; // membership by id
};

Graph *GraphBase::addSubGraph(const std::string &name) {
  SubGraph *sub = new SubGraph(this, name);
  subGraphs.push_back(sub);
  return sub;
}

} // namespace

void addEdges(Graph &g, const node *ends, std::size_t count, edge *added) {
  if (RootGraph *root = dynamic_cast<RootGraph *>(&g)) {
    root->addEdges(ends, count, added);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    added[i] = g.addEdge(ends[2 * i], ends[2 * i + 1]);
}

const AdjacencyTable *rootAdjacency(const Graph *graph) {
  const auto *root = dynamic_cast<const RootGraph *>(graph);
  return root != nullptr ? &root->table() : nullptr;
}

Graph *newGraph(const std::string &name) {
  return new RootGraph(name);
}

} // namespace qrn
