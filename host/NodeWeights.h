// Node weights carried through a metric that weighs edges only.
#ifndef QUARN_HOST_NODEWEIGHTS_H
#define QUARN_HOST_NODEWEIGHTS_H

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

namespace qrun {

/// Writes into dist, for every edge e = (n, t) of graph, edgeWeights(e) + nodeWeights(t), so
/// that a path pays for every node it enters; dist may be edgeWeights itself. A metric that
/// gives max(0, max over e of dist(e) + value(t)) then gives each node the heaviest path
/// after it, its own weight left out: finishNodeWeightedValues adds that.
void prepareNodeWeightedDist(const qrn::Graph &graph, const qrn::DoubleProperty &edgeWeights,
                             const qrn::DoubleProperty &nodeWeights, qrn::DoubleProperty &dist);

/// Adds each node's own weight to the value the metric computed on prepareNodeWeightedDist's
/// weights: value(n) = w(n) + max(0, max over out-edges e = (n, t) of weight(e) + value(t)).
/// Read heaviest paths off before, from the metric's values and the prepared weights, where
/// the sums are exact.
void finishNodeWeightedValues(const qrn::Graph &graph, const qrn::DoubleProperty &nodeWeights,
                              qrn::DoubleProperty &values);

} // namespace qrun

#endif // QUARN_HOST_NODEWEIGHTS_H
