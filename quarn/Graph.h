// Graph: the host's directed multigraph with subgraphs and named properties.
// Declarations the host library implements; the typed property lookup (cxx/Graph.cxx) is compiled
// into every plug-in.
#ifndef QUARN_GRAPH_H
#define QUARN_GRAPH_H

#include <cstddef>
#include <string>

#include <quarn/Edge.h>
#include <quarn/Iterator.h>
#include <quarn/Node.h>

namespace qrn {

class PropertyInterface;

/// A directed graph; parallel edges and self-loops are allowed. Node and edge ids are dense
/// indices of the root graph, shared by all its subgraphs, so a property indexes values by
/// id in any of them. A subgraph holds a subset of its super graph's elements and sees the
/// properties of its ancestors besides its own.
///
/// Iterators returned by the queries belong to the caller; adding elements to a graph
/// invalidates the iterators over it.
class Graph {
public:
  virtual ~Graph();

  // Elements. In a subgraph, addNode() and addEdge(src, tgt) create the element in the root
  // and add it to every graph on the way; addNode(n) and addEdge(e) add an element of the
  // super graph (with its ends, for an edge).
  virtual node addNode() = 0;
  virtual void addNode(node n) = 0;
  virtual edge addEdge(node src, node tgt) = 0;
  virtual void addEdge(edge e) = 0;
  /// Room for this many nodes and edges in all, so that bulk loading does not reallocate.
  virtual void reserve(unsigned int nodes, unsigned int edges) = 0;

  // Hierarchy.
  virtual Graph *addSubGraph(const std::string &name = "") = 0;
  /// Deletes a direct subgraph together with its own subgraphs and properties.
  virtual void delSubGraph(Graph *subGraph) = 0;
  /// The graph this one was added to; the root is its own super graph.
  virtual Graph *getSuperGraph() const = 0;
  virtual Graph *getRoot() const = 0;
  virtual const std::string &getName() const = 0;

  // Structure.
  virtual unsigned int numberOfNodes() const = 0;
  virtual unsigned int numberOfEdges() const = 0;
  virtual bool isElement(node n) const = 0;
  virtual bool isElement(edge e) const = 0;
  /// Nodes in the order they were added to this graph.
  virtual Iterator<node> *allNodes() const = 0;
  /// Edges in the order they were added to this graph.
  virtual Iterator<edge> *allEdges() const = 0;
  virtual unsigned int inDegree(node n) const = 0;
  virtual unsigned int outDegree(node n) const = 0;
  /// The source of each incoming edge, once per edge.
  virtual Iterator<node> *predecessors(node n) const = 0;
  /// The target of each outgoing edge, once per edge.
  virtual Iterator<node> *successors(node n) const = 0;
  virtual Iterator<edge> *outgoingEdges(node n) const = 0;
  virtual Iterator<edge> *incomingEdges(node n) const = 0;
  virtual node edgeSource(edge e) const = 0;
  virtual node edgeTarget(edge e) const = 0;

  // Properties.
  /// True when a property of that name is visible here: this graph's own or an ancestor's.
  virtual bool hasProperty(const std::string &name) const = 0;
  virtual bool hasLocalProperty(const std::string &name) const = 0;
  /// The visible property of that name, the nearest graph first; null when there is none.
  virtual PropertyInterface *findProperty(const std::string &name) const = 0;
  /// Stores prop under name; the graph owns it from then on and deletes a property it held
  /// under that name before.
  virtual void attachLocalProperty(const std::string &name, PropertyInterface *prop) = 0;
  /// Names of this graph's own properties, in alphabetical order.
  virtual Iterator<std::string> *getLocalProperties() const = 0;

  /// The visible property of that name if it is a PropertyType, null if it is of another
  /// type; creates and attaches a new one when the graph sees none of that name.
  template <typename PropertyType> PropertyType *getProperty(const std::string &name);
  /// As getProperty, looking only at this graph's own properties.
  template <typename PropertyType> PropertyType *getLocalProperty(const std::string &name);
};

/// A new, empty root graph; the caller owns it.
///
/// Threads: the const queries of a graph and of its subgraphs, and the iterators they hand
/// out, may run on several threads at once while no thread modifies the graph; adding
/// nodes, edges, subgraphs or properties needs the graph to itself. An iterator may be
/// deleted on another thread than the one that made it.
Graph *newGraph(const std::string &name = "");

/// As calling g.addEdge(ends[2 * i], ends[2 * i + 1]) for i = 0 .. count - 1 in turn, and
/// storing each result in added[i]; a root graph overlaps the memory accesses of the batch,
/// which makes loading large files faster.
void addEdges(Graph &g, const node *ends, std::size_t count, edge *added);

/// Builds now, on up to threads threads, what a root graph builds at its next query for the
/// edges addEdges gave it (the adjacency of their ends), with the same result; nothing for
/// other graphs. For hosts, before a plug-in gets the graph: a query builds it on the
/// querying thread alone. No other thread may read g meanwhile (a graph whose edges came
/// grouped by source moves its edge ends into its adjacency here).
void prepareQueries(Graph &g, unsigned int threads);

/// How the host library runs the parts of its bulk work at once (the adjacency that
/// prepareQueries and the first query build): runner(count, task, work) calls task(work, i)
/// for every i < count, none of which throws, and returns when all are done; it may throw
/// only before it runs any (no memory to queue them), and the library then runs them
/// itself. A host with a pool of threads hands its own, so that the library starts no
/// threads; null (the default): a thread for each part.
using PartsRunner = void (*)(std::size_t count, void (*task)(const void *work, std::size_t i),
                             const void *work);
void setPartsRunner(PartsRunner runner);

/// An edge's two ends, by node id.
struct EdgeEnds {
  unsigned int source, target;
};

/// For hosts that hand a plug-in a renumbered copy of a large root graph, so that the two
/// are not in memory at once. g's edge ends by edge id, as long as g is not changed or
/// queried; null unless g is a root graph that holds them as such (one whose edges came
/// grouped by source holds them in its adjacency instead).
const EdgeEnds *edgeEnds(const Graph &g);
/// Frees root graph g's edges, keeping its nodes, properties and subgraphs: g has no edges
/// until restoreEdges gives them back, and must not be queried meanwhile. False, and
/// nothing done, for another graph.
bool setEdgesAside(Graph &g);
/// Gives root graph g, whose edges were set aside, count edges again: the caller writes
/// their ends, by edge id, into the array returned before g is next used. Null for another
/// graph.
EdgeEnds *restoreEdges(Graph &g, std::size_t count);

/// The outgoing edges of a graph built in one go, grouped by source: node n's are the edge
/// ids firstOut[n] .. firstOut[n + 1] - 1, and targets[e] is edge e's target.
struct OutEdgeArrays {
  unsigned int *firstOut; ///< nodes + 1 entries, the last the number of edges
  unsigned int *targets;  ///< one per edge
};
/// A new root graph of nodes nodes and edges edges, grouped by source: the caller fills
/// arrays (which the graph owns) before anything else uses the graph. The incoming edges are
/// built at the first query, or by prepareQueries.
Graph *newGraphOfOutEdges(const std::string &name, unsigned int nodes, std::size_t edges,
                          OutEdgeArrays &arrays);
/// Frees what a root graph built by newGraphOfOutEdges keeps for its incoming edges and
/// predecessors, which its next such query builds again; nothing for other graphs.
void forgetIncoming(Graph &g);

} // namespace qrn

#include <quarn/cxx/Graph.cxx>

#endif // QUARN_GRAPH_H
