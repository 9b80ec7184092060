// Copies of a root graph under the same ids, its edges as they are or reversed.
#include "GraphCopy.h"

#include <stdexcept>
#include <vector>

#include <quarn/ForEach.h>

#include "Weights.h"

namespace qrun {

namespace {

std::unique_ptr<qrn::Graph> copy(const qrn::Graph &graph, const qrn::DoubleProperty *dist,
                                 bool reversed) {
  if (graph.getRoot() != &graph)
    throw std::invalid_argument("a copy that keeps the ids needs a root graph, not subgraph '" +
                                graph.getName() + "'");
  const unsigned int nodes = graph.numberOfNodes();
  const unsigned int edges = graph.numberOfEdges();
  std::unique_ptr<qrn::Graph> result(qrn::newGraph(graph.getName()));
  result->reserve(nodes, edges);
  for (unsigned int i = 0; i < nodes; ++i)
    result->addNode();
  // A root lists its edges in order of creation, that is by id, so adding them in that
  // order gives every edge of the copy the id it has in graph.
  std::vector<qrn::node> ends;
  ends.reserve(2 * std::size_t(edges));
  qrn::edge e;
  forEach (e, graph.allEdges()) {
    const qrn::node source = graph.edgeSource(e), target = graph.edgeTarget(e);
    ends.push_back(reversed ? target : source);
    ends.push_back(reversed ? source : target);
  }
  std::vector<qrn::edge> added(edges);
  qrn::addEdges(*result, ends.data(), edges, added.data());
  if (dist != nullptr) {
    qrn::DoubleProperty *copyDist = attachWeights(*result, dist->getEdgeDefaultValue());
    for (const qrn::edge a : added)
      copyDist->setEdgeValue(a, dist->getEdgeValue(a));
  }
  return result;
}

} // namespace

std::unique_ptr<qrn::Graph> copiedGraph(const qrn::Graph &graph, const qrn::DoubleProperty *dist) {
  return copy(graph, dist, false);
}

std::unique_ptr<qrn::Graph> reversedGraph(const qrn::Graph &graph,
                                          const qrn::DoubleProperty *dist) {
  return copy(graph, dist, true);
}

} // namespace qrun
