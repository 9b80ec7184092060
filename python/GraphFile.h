// GraphFile: a graph file read for a run, with the weights the rule chose for its edges.
#ifndef QUARN_PYTHON_GRAPHFILE_H
#define QUARN_PYTHON_GRAPHFILE_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>

#include "GraphDocument.h"
#include "Weights.h"

namespace qrun::python {

/// The weight options of a run from Python: weight= (None: the rule chooses), default=
/// (None: an edge without a value weighs 0, and the rule is not silenced), whether the
/// weight is on the nodes (node_weight, schedule), and weight=False (none: no edge
/// attribute is read, as quarn-run's --no-dist).
WeightOptions weightOptions(const std::optional<std::string> &attribute,
                            std::optional<double> defaultWeight, bool onNodes, bool none = false);

/// The weight rule's refusal (WeightDecision::Kind::Refused) in the words of the Python
/// host's arguments; names as Python shows them.
std::string weightRefusal(const std::vector<std::string> &names);

/// Why a file could not be used.
struct FileProblem {
  enum class Kind {
    None,
    Read,     ///< the reader failed: error says where and why
    Argument, ///< the format or an attribute asked for does not fit the file
  };
  Kind kind = Kind::None;
  ReadError error;
};

/// A node table to join to a file (joinNodeTable): its path, empty for none, and its
/// column of node ids, empty for the first.
struct NodeTableOption {
  std::string path;
  std::string idColumn;
};

/// Reads path as format (a name of Formats.h; empty: by the file's extension) into doc, and
/// the weights of its edges as the rule (chooseWeights) chose them into weighed; a file
/// without edges has none to choose. The node table, when given, is joined first. False with
/// problem set, in the words of the Python host's arguments, on failure; doc is then unusable.
bool readGraphFile(const std::string &path, const std::string &format, const NodeTableOption &nodes,
                   const WeightOptions &weights, GraphDocument &doc, DocumentWeights &weighed,
                   FileProblem &problem);

/// The numeric node attribute name of the file as node weights, missing values weighing
/// missing; null with problem set when the file has no such node attribute.
std::unique_ptr<qrn::DoubleProperty> fileNodeWeights(const GraphDocument &doc,
                                                     const std::string &name, double missing,
                                                     FileProblem &problem);

} // namespace qrun::python

#endif // QUARN_PYTHON_GRAPHFILE_H
