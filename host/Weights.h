// The weight policy: which edge values a metric plug-in reads as "dist", and what an edge
// without one weighs.
#ifndef QUARN_RUN_WEIGHTS_H
#define QUARN_RUN_WEIGHTS_H

#include <optional>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "GraphDocument.h"

namespace qrun {

/// The name under which plug-ins read the weights.
constexpr const char *WeightProperty = "dist";

struct WeightOptions {
  /// The numeric edge attribute that is the weight; none given: the one called "dist".
  std::optional<std::string> attribute;
  /// Weight of an edge without a value of its own, and of every edge when there is no
  /// weight attribute.
  double defaultWeight = 0;
  /// Whether defaultWeight was chosen rather than left at 0 (then no note about it).
  bool defaultGiven = false;
  /// Read no edge attribute at all: every edge weighs the default (--no-dist).
  bool none = false;
  /// The weight is on the nodes (node weights, a schedule): edges are lags, and an edge
  /// without a value weighs 0 unless defaultGiven says otherwise.
  bool onNodes = false;
};

/// Graphviz's attributes for drawing an edge, which a DOT file carries for its looks and
/// which are never taken as weights unless asked for by name.
bool isDotDrawingAttribute(const std::string &name);

/// The weight of every edge when no attribute is taken: the default when one was given,
/// else 0 on node-weighted graphs (no lag) and 1 otherwise (the value counts edges).
double uniformWeight(const WeightOptions &weights);

/// Chooses the weights of a document just read with readOptions(weights) when neither the
/// file nor the caller named them: its edge attribute `weight` if it has one, with a note;
/// with no numeric edge attribute at all, uniformWeight for every edge (a note unless on
/// nodes). False with error when the file has numeric edge attributes but none of those
/// names, naming them and how to choose. Nothing to choose when the file has a "dist", or
/// the caller gave --dist, --no-dist or --default-dist.
bool chooseWeights(GraphDocument &doc, const WeightOptions &weights, std::string &error,
                   std::vector<std::string> &notes);

/// What the readers must know of the policy: the attribute to attach as "dist" and the
/// weight of an edge without a value.
ReadOptions readOptions(const WeightOptions &weights);

/// The weights of a graph however it was built: its "dist" property, or, when it has none,
/// a new one attached to it with every edge weighing defaultWeight. Null when the graph
/// holds a "dist" that is not a DoubleProperty.
qrn::DoubleProperty *graphWeights(qrn::Graph &graph, double defaultWeight);

/// The weights of a document read with readOptions(weights). Null with error set when the
/// attribute asked for is not a numeric edge attribute of the file. When the file has no
/// weight attribute of its own but other numeric edge attributes, and the caller chose
/// nothing, notes says so.
qrn::DoubleProperty *documentWeights(GraphDocument &doc, const WeightOptions &weights,
                                     std::string &error, std::vector<std::string> &notes);

} // namespace qrun

#endif // QUARN_RUN_WEIGHTS_H
