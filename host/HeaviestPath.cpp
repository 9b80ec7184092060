// The heaviest path from a node, read back from the values a metric plug-in computed.
#include "HeaviestPath.h"

#include <cmath>

#include <quarn/ForEach.h>

namespace qrun {

qrn::node heaviestNode(const qrn::Graph &graph, const qrn::DoubleProperty &values) {
  qrn::node best;
  double bestValue = 0;
  qrn::node n;
  forEach (n, graph.allNodes()) {
    const double value = values.getNodeValue(n);
    if (std::isnan(value))
      continue;
    if (!best.isValid() || value > bestValue) {
      best = n;
      bestValue = value;
    }
  }
  if (!best.isValid() && graph.numberOfNodes() > 0) {
    qrn::Iterator<qrn::node> *first = graph.allNodes();
    best = first->next();
    delete first;
  }
  return best;
}

std::vector<qrn::edge> heaviestPath(const qrn::Graph &graph, const qrn::DoubleProperty &weights,
                                    const qrn::DoubleProperty &values, qrn::node start) {
  std::vector<qrn::edge> path;
  qrn::node current = start;
  // The plug-in stored each value as exactly this sum, so equality is exact.
  while (path.size() < graph.numberOfNodes()) {
    const double value = values.getNodeValue(current);
    qrn::edge next;
    qrn::edge e;
    forEach (e, graph.outgoingEdges(current)) {
      if (weights.getEdgeValue(e) + values.getNodeValue(graph.edgeTarget(e)) == value) {
        next = e;
        break;
      }
    }
    if (!next.isValid())
      break;
    path.push_back(next);
    current = graph.edgeTarget(next);
  }
  return path;
}

} // namespace qrun
