// WeightRule: which edge values weigh the edges of a run from Python, as quarn-run chooses.
#include "WeightRule.h"

namespace qrun::python {

// Settles the weight in falling priority: named attribute, "dist", "weight", given default, then a
// constant. A named attribute is taken without checking that any edge has it.
WeightDecision chooseWeight(const WeightChoice &choice, bool hasDist, bool hasWeight,
                            const std::function<std::vector<std::string>()> &otherNumeric) {
  WeightDecision decision;
  decision.edgeWeight = missingWeight(choice);
  if (choice.attribute || hasDist || hasWeight) {
    decision.attribute = choice.attribute ? *choice.attribute : hasDist ? "dist" : "weight";
    return decision;
  }
  if (choice.defaultWeight)
    return decision;
  // With node weights, edgeWeight stays at the 0 from missingWeight.
  if (!choice.nodeWeighted)
    decision.edgeWeight = 1;
  std::string names;
  // Reached only with no attribute and no default, which spares other runs the otherNumeric call.
  for (const std::string &name : otherNumeric())
    names += (names.empty() ? "" : ", ") + name;
  if (!names.empty())
    decision.error = "the edges have no 'dist' or 'weight' but numeric attributes " + names +
                     ": name the weight with weight=NAME, or give default=X to weigh every "
                     "edge X";
  return decision;
}

} // namespace qrun::python
