// Test support: a document as the writers put it out, to compare two readings byte for byte.
#ifndef QUARN_TESTS_DOCUMENTOUTPUTS_H
#define QUARN_TESTS_DOCUMENTOUTPUTS_H

#include <string>

#include <quarn/ForEach.h>

#include "Writers.h"
#include "support/NamedWeights.h"

namespace qrun::test {

/// The document in CSV, JSON, GraphML and DOT, one after the other, each node's value its
/// id and the edges weighing their attribute weight (namedWeights); or why it cannot be
/// written.
inline std::string documentOutputs(const GraphDocument &doc, const std::string &weight) {
  const DocumentWeights chosen = namedWeights(doc, weight);
  const qrn::DoubleProperty *weights = chosen.values;
  qrn::DoubleProperty values(doc.graph.get(), "value");
  qrn::node n;
  forEach (n, doc.graph->allNodes())
    values.setNodeValue(n, n.id);
  const Results results{doc, *weights, values, "value", {}, qrn::node()};
  std::string refusal;
  if (!checkWritable(results, OutputFormat::GraphML, refusal))
    return "not writable: " + refusal;
  Sink out(-1);
  writeCsv(results, out);
  writeJson(results, out);
  writeGraphML(results, out);
  writeDot(results, out);
  return std::move(out.text);
}

} // namespace qrun::test

#endif // QUARN_TESTS_DOCUMENTOUTPUTS_H
