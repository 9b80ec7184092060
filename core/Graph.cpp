// The host graph: a root graph holding the elements and subgraphs selecting among them.
#include <quarn/Graph.h>

#include <algorithm>
#include <cassert>
#include <map>
#include <memory>
#include <vector>

#include <quarn/PropertyInterface.h>

#include "GraphIterators.h"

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

/// Holds every node and edge. Adjacency is kept as arrays of edge ids per node, so the
/// neighbourhood queries walk contiguous memory.
class RootGraph final : public GraphBase {
public:
  explicit RootGraph(const std::string &name) : GraphBase(nullptr, name) {}

  node addNode() override {
    adjacency.emplace_back();
    return node(static_cast<unsigned int>(adjacency.size() - 1));
  }
  void addNode(node) override {} // every node of the graph is already here
  edge addEdge(node src, node tgt) override {
    if (!isElement(src) || !isElement(tgt))
      return edge();
    const edge e(static_cast<unsigned int>(ends.size()));
    ends.push_back({src.id, tgt.id});
    adjacency[src.id].out.push_back(e.id);
    adjacency[tgt.id].in.push_back(e.id);
    return e;
  }
  void addEdge(edge) override {}
  void reserve(unsigned int nodes, unsigned int edges) override {
    adjacency.reserve(nodes);
    ends.reserve(edges);
  }

  unsigned int numberOfNodes() const override {
    return static_cast<unsigned int>(adjacency.size());
  }
  unsigned int numberOfEdges() const override { return static_cast<unsigned int>(ends.size()); }
  bool isElement(node n) const override { return n.id < adjacency.size(); }
  bool isElement(edge e) const override { return e.id < ends.size(); }
  Iterator<node> *allNodes() const override { return new RangeIterator<node>(numberOfNodes()); }
  Iterator<edge> *allEdges() const override { return new RangeIterator<edge>(numberOfEdges()); }
  unsigned int inDegree(node n) const override {
    return static_cast<unsigned int>(adjacency[n.id].in.size());
  }
  unsigned int outDegree(node n) const override {
    return static_cast<unsigned int>(adjacency[n.id].out.size());
  }
  Iterator<node> *predecessors(node n) const override {
    const auto &in = adjacency[n.id].in;
    return new EndIterator(in.data(), in.data() + in.size(), ends.data(), EndIterator::Source);
  }
  Iterator<node> *successors(node n) const override {
    const auto &out = adjacency[n.id].out;
    return new EndIterator(out.data(), out.data() + out.size(), ends.data(), EndIterator::Target);
  }
  Iterator<edge> *outgoingEdges(node n) const override {
    const auto &out = adjacency[n.id].out;
    return new IdIterator<edge>(out.data(), out.data() + out.size());
  }
  Iterator<edge> *incomingEdges(node n) const override {
    const auto &in = adjacency[n.id].in;
    return new IdIterator<edge>(in.data(), in.data() + in.size());
  }
  node edgeSource(edge e) const override { return node(ends[e.id].source); }
  node edgeTarget(edge e) const override { return node(ends[e.id].target); }

  const std::vector<unsigned int> &outList(node n) const { return adjacency[n.id].out; }
  const std::vector<unsigned int> &inList(node n) const { return adjacency[n.id].in; }
  const EdgeEnds *endsData() const { return ends.data(); }

protected:
  Graph *root() const override { return const_cast<RootGraph *>(this); }

private:
  struct Adjacency {
    std::vector<unsigned int> out, in;
  };
  std::vector<Adjacency> adjacency; // indexed by node id
  std::vector<EdgeEnds> ends;       // indexed by edge id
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
  unsigned int inDegree(node n) const override { return count(rootGraph()->inList(n)); }
  unsigned int outDegree(node n) const override { return count(rootGraph()->outList(n)); }
  Iterator<node> *predecessors(node n) const override {
    return ends(rootGraph()->inList(n), EndIterator::Source);
  }
  Iterator<node> *successors(node n) const override {
    return ends(rootGraph()->outList(n), EndIterator::Target);
  }
  Iterator<edge> *outgoingEdges(node n) const override { return members(rootGraph()->outList(n)); }
  Iterator<edge> *incomingEdges(node n) const override { return members(rootGraph()->inList(n)); }
  node edgeSource(edge e) const override { return rootGraph()->edgeSource(e); }
  node edgeTarget(edge e) const override { return rootGraph()->edgeTarget(e); }

protected:
  Graph *root() const override { return rootGraphPtr; }

private:
  RootGraph *rootGraph() const { return rootGraphPtr; }
  static void mark(std::vector<bool> &set, unsigned int id) {
    if (id >= set.size())
      set.resize(id + 1);
    set[id] = true;
  }
  unsigned int count(const std::vector<unsigned int> &list) const {
    return static_cast<unsigned int>(std::count_if(
        list.begin(), list.end(), [this](unsigned int e) { return isElement(edge(e)); }));
  }
  Iterator<node> *ends(const std::vector<unsigned int> &list, EndIterator::Side side) const {
    return new FilteredEndIterator(list.data(), list.data() + list.size(), &edgeIn,
                                   rootGraph()->endsData(), side);
  }
  Iterator<edge> *members(const std::vector<unsigned int> &list) const {
    return new FilteredIdIterator<edge>(list.data(), list.data() + list.size(), &edgeIn);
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

Graph *newGraph(const std::string &name) {
  return new RootGraph(name);
}

} // namespace qrn
