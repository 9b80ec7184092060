// The host graph: a root graph holding the elements and subgraphs selecting among them.
#include <quarn/Graph.h>

#include <algorithm>
#include <cassert>
#include <memory>
#include <vector>

#include <quarn/PropertyInterface.h>

#include "GraphIterators.h"
#include "RootGraph.h"

namespace qrn {

// Implements subgraphs as membership sets over one root graph, along with the free functions that
// hand bulk work to the root. A subgraph stores no adjacency: it walks the root's table and picks
// the edges marked in its own set, so a degree costs as much as the node has edges in the root.
// The table may be packed or not, and the adjacency queries branch on that. An element is added to
// the super graph before the subgraph records it, so what a subgraph gains its super has too.
Graph::~Graph() {}

namespace {

/// A subset of its super graph's nodes and edges, in the order they were added to it.
class SubGraph final : public GraphBase {
public:
  // Keeping the root here saves queries the climb through the super graphs. The cast relies on the
  // topmost graph being a RootGraph, which is what newGraph creates.
  SubGraph(GraphBase *super, const std::string &name)
      : GraphBase(super, name), rootGraphPtr(static_cast<RootGraph *>(super->getRoot())) {}

  node addNode() override {
    const node n = rootGraph()->addNode();
    addNode(n);
    return n;
  }
  // Ignores nodes the root does not have and nodes already present, so an id is listed in nodes
  // only once.
  void addNode(node n) override {
    if (isElement(n) || !rootGraph()->isElement(n))
      return;
    super->addNode(n);
    mark(nodeIn, n.id);
    nodes.push_back(n.id);
  }
  // The ends need not be members yet, as addEdge(e) brings them in. An invalid edge from the root
  // is returned with this graph unchanged.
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
    // Adding the ends before marking the edge keeps the rule that a member edge has both its ends
    // in the subgraph.
    addNode(rootGraph()->edgeSource(e));
    addNode(rootGraph()->edgeTarget(e));
    mark(edgeIn, e.id);
    edges.push_back(e.id);
  }
  // Makes room in the root alone; the parameters hide this graph's own vectors of the same names.
  void reserve(unsigned int nodes, unsigned int edges) override {
    rootGraph()->reserve(nodes, edges);
  }

  unsigned int numberOfNodes() const override { return static_cast<unsigned int>(nodes.size()); }
  unsigned int numberOfEdges() const override { return static_cast<unsigned int>(edges.size()); }
  // The sets reach only as far as the highest id marked, so an id past their end is not a member.
  bool isElement(node n) const override { return n.id < nodeIn.size() && nodeIn[n.id]; }
  bool isElement(edge e) const override { return e.id < edgeIn.size() && edgeIn[e.id]; }
  Iterator<node> *allNodes() const override {
    // The iterator holds raw pointers into the vector, so no node may be added to this subgraph
    // while it is in use.
    return new IdIterator<node>(nodes.data(), nodes.data() + nodes.size());
  }
  Iterator<edge> *allEdges() const override {
    return new IdIterator<edge>(edges.data(), edges.data() + edges.size());
  }
  unsigned int inDegree(node n) const override {
    assert(rootGraph()->isElement(n));
    const AdjacencyTable &a = table();
    // This form lists sources without edge ids, but membership goes by edge id, so the iterator
    // must find each id from the source's outgoing edges.
    if (a.packed() && a.packedInSourcesOnly()) {
      std::unique_ptr<Iterator<edge>> in(rootGraph()->packedIterator<edge, false>(n.id, &edgeIn));
      unsigned int members = 0;
      for (; in->hasNext(); in->next())
        ++members;
      return members;
    }
    if (a.packed())
      return count(a.packedInBegin(n.id), a.packedInEnd(n.id));
    return count(a.inLow(n.id), a.inHigh(n.id));
  }
  unsigned int outDegree(node n) const override {
    assert(rootGraph()->isElement(n));
    const AdjacencyTable &a = table();
    if (a.packed()) {
      unsigned int members = 0;
      // Packed outgoing edges have consecutive ids: if packedOutFirst gives 4 for n and 7 for n +
      // 1, edges 4, 5 and 6 are tested.
      for (unsigned int e = a.packedOutFirst(n.id), last = a.packedOutFirst(n.id + 1); e != last;
           ++e)
        members += isElement(edge(e)) ? 1 : 0;
      return members;
    }
    return count(a.outBegin(n.id), a.outEnd(n.id));
  }
  Iterator<node> *predecessors(node n) const override {
    assert(rootGraph()->isElement(n));
    const AdjacencyTable &a = table();
    if (a.packed())
      return rootGraph()->packedIterator<node, false>(n.id, &edgeIn);
    // Incoming runs are read downwards from inHigh. The hint is null because an iterator over
    // nodes never uses it.
    return new FilteredAdjacentIterator<node, true>(a.inLow(n.id), a.inHigh(n.id), &edgeIn,
                                                    nullptr);
  }
  Iterator<node> *successors(node n) const override {
    assert(rootGraph()->isElement(n));
    const AdjacencyTable &a = table();
    if (a.packed())
      return rootGraph()->packedIterator<node, true>(n.id, &edgeIn);
    return new FilteredAdjacentIterator<node, false>(a.outBegin(n.id), a.outEnd(n.id), &edgeIn,
                                                     nullptr);
  }
  Iterator<edge> *outgoingEdges(node n) const override {
    assert(rootGraph()->isElement(n));
    const AdjacencyTable &a = table();
    if (a.packed())
      return rootGraph()->packedIterator<edge, true>(n.id, &edgeIn);
    // The far end of an outgoing edge is its target, hence the target hint; incomingEdges passes
    // the source hint for the same reason.
    return new FilteredAdjacentIterator<edge, false>(a.outBegin(n.id), a.outEnd(n.id), &edgeIn,
                                                     rootGraph()->targetHintOf());
  }
  Iterator<edge> *incomingEdges(node n) const override {
    assert(rootGraph()->isElement(n));
    const AdjacencyTable &a = table();
    if (a.packed())
      return rootGraph()->packedIterator<edge, false>(n.id, &edgeIn);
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
  // Marking id 7 in a set of size 3 grows it to 8, leaving 3 to 6 false.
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
  // These fix the order of iteration, while the bit sets below answer membership; an addition must
  // update both.
  std::vector<unsigned int> nodes, edges;
  std::vector<bool> nodeIn, edgeIn; // membership by id
};

} // namespace

// The new subgraph starts empty, with this graph as its super, so subgraphs can be nested.
Graph *GraphBase::addSubGraph(const std::string &name) {
  SubGraph *sub = new SubGraph(this, name);
  subGraphs.push_back(sub);
  return sub;
}

// A subgraph takes the edges one by one, because each must also be recorded in its super graphs.
void addEdges(Graph &g, const node *ends, std::size_t count, edge *added) {
  if (RootGraph *root = RootGraph::of(&g)) {
    root->addEdges(ends, count, added);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    added[i] = g.addEdge(ends[2 * i], ends[2 * i + 1]);
}

// Does nothing for a subgraph, although its queries read the root's table; pass the root to settle
// it.
void prepareQueries(Graph &g, unsigned int threads) {
  if (RootGraph *root = RootGraph::of(&g))
    root->settle(threads);
}

Graph *newGraph(const std::string &name) {
  return new RootGraph(name);
}

// Null for a subgraph, so callers need another way to the ends, such as edgeSource and edgeTarget.
const EdgeEnds *edgeEnds(const Graph &g) {
  const RootGraph *root = RootGraph::of(&g);
  return root != nullptr ? root->edgeEnds() : nullptr;
}

// False means that g is a subgraph and nothing was set aside.
bool setEdgesAside(Graph &g) {
  RootGraph *root = RootGraph::of(&g);
  if (root == nullptr)
    return false;
  root->setEdgesAside();
  return true;
}

EdgeEnds *restoreEdges(Graph &g, std::size_t count) {
  RootGraph *root = RootGraph::of(&g);
  return root != nullptr ? root->restoreEdges(count) : nullptr;
}

Graph *newGraphOfOutEdges(const std::string &name, unsigned int nodes, std::size_t edges,
                          OutEdgeArrays &arrays) {
  // Owned here until the end, so that an exception while adding nodes or adopting edges frees the
  // graph; release then passes it to the caller.
  std::unique_ptr<RootGraph> graph(new RootGraph(name));
  for (unsigned int n = 0; n < nodes; ++n)
    graph->addNode();
  arrays = graph->adoptOutEdges(edges);
  return graph.release();
}

// A subgraph is left as it is, and unlike setEdgesAside this gives the caller no sign of it.
void forgetIncoming(Graph &g) {
  if (RootGraph *root = RootGraph::of(&g))
    root->forgetIncoming();
}

} // namespace qrn
