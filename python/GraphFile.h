// GraphFile: a graph file read for a run, with the weight rule applied to its edges.
#ifndef QUARN_PYTHON_GRAPHFILE_H
#define QUARN_PYTHON_GRAPHFILE_H

#include <optional>
#include <string>

#include "GraphDocument.h"

namespace qrun::python {

/// How the edges of a run are weighed, as quarn-run weighs them. With an attribute given,
/// its values; edges without one weigh defaultWeight (0 when not given). Without: "dist"
/// if the graph has it, else "weight", each with that default; a graph with neither weighs
/// every edge defaultWeight, or 1 when that is not given, so that values count edges.
struct WeightChoice {
  std::optional<std::string> attribute;
  std::optional<double> defaultWeight;
};

/// The weight of the edges that have no value of the attribute chosen.
inline double missingWeight(const WeightChoice &choice) {
  return choice.defaultWeight.value_or(0);
}
/// The weight of every edge when the graph has no attribute to choose.
inline double uniformWeight(const WeightChoice &choice) {
  return choice.defaultWeight.value_or(1);
}

/// Why a file could not be used.
struct FileProblem {
  enum class Kind {
    None,
    Read,     ///< the reader failed: error says where and why
    Argument, ///< the format or the weight attribute asked for does not fit the file
  };
  Kind kind = Kind::None;
  ReadError error;
};

/// Reads path as format ("graphml", "csv", "tsv", "dot"; empty: by the file's extension)
/// into doc, whose graph then carries the weights as "dist". False with problem set on
/// failure; doc is then unusable.
bool readGraphFile(const std::string &path, const std::string &format, const WeightChoice &weight,
                   GraphDocument &doc, FileProblem &problem);

} // namespace qrun::python

#endif // QUARN_PYTHON_GRAPHFILE_H
