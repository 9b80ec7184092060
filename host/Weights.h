// The weight contract: which values of a document are its edge weights, what an edge
// without one weighs, and the one name under which a metric plug-in reads them.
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

/// The name under which a metric plug-in reads the edge weights of its graph; the weight
/// rule also takes the edge attribute of this name first. Graphs are given their weights by
/// attachWeights and asked for them by attachedWeights.
constexpr const char *WeightProperty = "dist";

/// Attaches weights to graph (whose edge property it must be) as the weights a plug-in
/// reads, replacing a property of that name, and returns them; graph owns them from then on.
qrn::DoubleProperty *attachWeights(qrn::Graph &graph, std::unique_ptr<qrn::DoubleProperty> weights);

/// A new edge property of graph attached as its weights (attachWeights), every edge weighing
/// value until the caller sets its own.
qrn::DoubleProperty *attachWeights(qrn::Graph &graph, double value = 0);

/// The weights attached to graph; null when it has none, or when the property of that name
/// is not a DoubleProperty.
qrn::DoubleProperty *attachedWeights(const qrn::Graph &graph);

struct WeightOptions {
  /// The numeric edge attribute that is the weight; none given: the one called
  /// WeightProperty, else the rule's choice.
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
    Named,   ///< the attribute the caller named, else WeightProperty: the edges have it, or
             ///< nothing is left to choose (--no-dist)
    Weight,  ///< the edge attribute "weight"
    Uniform, ///< every edge weighs uniformWeight
    Refused, ///< numeric edge attributes under other names: the caller must choose
  };
  Kind kind = Kind::Named;
  /// With Refused: the numeric edge attributes of other names, as otherNumeric gave them.
  std::vector<std::string> others;
};

/// The rule for every host, on a summary of the edges' attributes: the attribute the caller
/// named, else WeightProperty when the edges have it; a default given (defaultGiven) keeps
/// its meaning and silences the rest, every edge weighing it; else "weight" when the edges
/// have a numeric one (hasWeight); else, with no numeric edge attribute at all, every edge
/// weighs uniformWeight, so that a value counts edges; numeric attributes under other names
/// refuse, since weighing every edge 1 would silently ignore the data. otherNumeric lists
/// those attributes and is called only then.
WeightDecision decideWeights(const WeightOptions &weights, bool hasDist, bool hasWeight,
                             const std::function<std::vector<std::string>()> &otherNumeric);

/// What the readers must know of the weights: the edge attribute that must hold numbers.
ReadOptions readOptions(const WeightOptions &weights);

/// The weights of a document, as chooseWeights found them.
struct DocumentWeights {
  enum class Problem {
    None,
    NotFound, ///< the attribute the caller named is no numeric edge attribute of the file
    OnNodes,  ///< the attribute the caller named is a node attribute
    Refused,  ///< the rule refused (WeightDecision::Kind::Refused)
  };
  Problem problem = Problem::None;
  WeightDecision decision;
  /// The file's attribute that holds the weights (in the document's attributes); null when
  /// every edge weighs missing.
  const Attribute *attribute = nullptr;
  /// The weight of an edge with no value of its own (nor a key default).
  double missing = 0;
  /// The weights, an edge property of the document's graph: the attribute's own property
  /// when its values are the weights as they stand, else owned.
  const qrn::DoubleProperty *values = nullptr;
  std::unique_ptr<qrn::DoubleProperty> owned;
  /// The numeric edge attributes of the file as it names them, for a host that words the
  /// problem itself; in DOT without Graphviz's drawing attributes, which drawing lists.
  std::vector<std::string> numeric, drawing;
  /// What quarn-run tells the user of the choice, naming the file.
  std::vector<std::string> notes;
  /// With a problem: why, in quarn-run's words, naming the file.
  std::string error;

  bool ok() const { return problem == Problem::None; }
};

/// The one decision on the weights of a document as a reader left it (readOptions):
/// the attribute the caller named (a node attribute or none of that name is a problem),
/// else decideWeights on the file's numeric edge attributes, DOT's drawing attributes
/// counting as none. The weights of an edge are the attribute's values, a key default for
/// an edge without one, else defaultWeight; without an attribute, uniformWeight (or
/// defaultWeight with --no-dist) for every edge. doc is left as it is.
DocumentWeights chooseWeights(const GraphDocument &doc, const WeightOptions &weights);

/// The numeric node attribute name of the document as each node's own weight, a node
/// without a value weighing missing unless the key gives a default; null when the document
/// has no numeric node attribute of that name.
std::unique_ptr<qrn::DoubleProperty> documentNodeWeights(const GraphDocument &doc,
                                                         const std::string &name, double missing);

/// The first few of names joined by ", " and, when there are more, how many more: a file
/// may have a million columns, and a message lists what a user can read.
std::string fewNames(const std::vector<std::string> &names);

} // namespace qrun

#endif // QUARN_HOST_WEIGHTS_H
