// Test support: the edge weights a host reads from a document when the caller names them.
#ifndef QUARN_TESTS_NAMEDWEIGHTS_H
#define QUARN_TESTS_NAMEDWEIGHTS_H

#include <string>

#include "Weights.h"

namespace qrun::test {

/// The weights of the edge attribute weight, an edge without a value weighing
/// defaultWeight, and every edge defaultWeight when the file has no such edge attribute.
inline DocumentWeights namedWeights(const GraphDocument &doc, const std::string &weight,
                                    double defaultWeight = 0) {
  WeightOptions options;
  options.attribute = weight;
  options.defaultWeight = defaultWeight;
  options.defaultGiven = true;
  DocumentWeights chosen = chooseWeights(doc, options);
  if (!chosen.ok()) {
    options.none = true;
    chosen = chooseWeights(doc, options);
  }
  return chosen;
}

} // namespace qrun::test

#endif // QUARN_TESTS_NAMEDWEIGHTS_H
