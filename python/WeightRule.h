// WeightRule: which edge values weigh the edges of a run from Python, as quarn-run chooses.
#ifndef QUARN_PYTHON_WEIGHTRULE_H
#define QUARN_PYTHON_WEIGHTRULE_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qrun::python {

/// What the caller asked for: an edge attribute (none: the rule chooses), the weight of an
/// edge without a value, and whether the nodes carry weights (node_weight, schedule).
struct WeightChoice {
  std::optional<std::string> attribute;
  std::optional<double> defaultWeight;
  bool nodeWeighted = false;
};

/// The weight of an edge that has no value of the attribute chosen: the default, else 0.
inline double missingWeight(const WeightChoice &choice) {
  return choice.defaultWeight.value_or(0);
}

/// What the rule chose: the attribute whose values weigh the edges (none: every edge weighs
/// edgeWeight), or an error to raise as ValueError.
struct WeightDecision {
  std::optional<std::string> attribute;
  double edgeWeight = 0;
  std::string error;
};

/// quarn-run's rule when no attribute is named: "dist" if some edge has it, else "weight";
/// with neither, when no edge has a numeric attribute, every edge weighs 1, so that values
/// count edges; edges that have numeric attributes of other names are an error naming them,
/// since weighing them all 1 would silently ignore the data. A default given keeps its
/// meaning and silences the choice: with neither name every edge weighs it. With node
/// weights the time is on the nodes: edges without a value weigh 0 unless the default
/// says otherwise. otherNumeric lists the other numeric edge attributes (as Python's repr
/// names them) and is called only when needed.
WeightDecision chooseWeight(const WeightChoice &choice, bool hasDist, bool hasWeight,
                            const std::function<std::vector<std::string>()> &otherNumeric);

} // namespace qrun::python

#endif // QUARN_PYTHON_WEIGHTRULE_H
