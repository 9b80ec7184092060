// The weight policy: which edge values a metric plug-in reads as "dist", and what an edge
// without one weighs.
#ifndef QUARN_HOST_WEIGHTS_H
#define QUARN_HOST_WEIGHTS_H

#include <functional>
#include <memory>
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

/// What the weight rule chose for a graph's edges.
struct WeightDecision {
  enum class Kind {
    Named,   ///< the attribute the caller named, else "dist": the edges have it, or nothing
             ///< is left to choose (--no-dist)
    Weight,  ///< the edge attribute "weight"
    Uniform, ///< every edge weighs uniformWeight
    Refused, ///< numeric edge attributes under other names: the caller must choose
  };
  Kind kind = Kind::Named;
  /// With Refused: the numeric edge attributes of other names, as otherNumeric gave them.
  std::vector<std::string> others;
};

/// The rule for every host, on a summary of the edges' attributes: the attribute the caller
/// named, else "dist" when the edges have it; a default given (defaultGiven) keeps its
/// meaning and silences the rest, every edge weighing it; else "weight" when the edges have
/// a numeric one (hasWeight); else, with no numeric edge attribute at all, every edge
/// weighs uniformWeight, so that a value counts edges; numeric attributes under other
/// names refuse, since weighing every edge 1 would silently ignore the data. otherNumeric
/// lists those attributes and is called only then.
WeightDecision decideWeights(const WeightOptions &weights, bool hasDist, bool hasWeight,
                             const std::function<std::vector<std::string>()> &otherNumeric);

/// decideWeights on a document just read with readOptions(weights), its choice applied to
/// the graph's "dist": the values of the edge attribute `weight` (a key default for edges
/// without one), or uniformWeight on every edge. In DOT, Graphviz's drawing attributes
/// count as no attributes; drawing lists those the file has. others are the attributes'
/// names as the file writes them.
WeightDecision applyWeightRule(GraphDocument &doc, const WeightOptions &weights,
                               std::vector<std::string> &drawing);

/// Chooses the weights of a document just read with readOptions(weights) when neither the
/// file nor the caller named them: its edge attribute `weight` if it has one, with a note;
/// with no numeric edge attribute at all, uniformWeight for every edge (a note unless on
/// nodes). False with error when the file has numeric edge attributes but none of those
/// names, naming them and how to choose. Nothing to choose when the file has a "dist", or
/// the caller gave --dist, --no-dist or --default-dist.
bool chooseWeights(GraphDocument &doc, const WeightOptions &weights, std::string &error,
                   std::vector<std::string> &notes);

/// The numeric node attribute name of the document as each node's own weight, a node
/// without a value weighing missing unless the key gives a default; null when the document
/// has no numeric node attribute of that name.
std::unique_ptr<qrn::DoubleProperty> documentNodeWeights(const GraphDocument &doc,
                                                         const std::string &name, double missing);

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

#endif // QUARN_HOST_WEIGHTS_H
