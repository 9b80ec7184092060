// The weight policy: which edge values a metric plug-in reads as "dist".
#include "Weights.h"

#include "Text.h"

namespace qrun {

ReadOptions readOptions(const WeightOptions &weights) {
  ReadOptions options;
  options.weightAttribute = weights.attribute.value_or(WeightProperty);
  options.defaultWeight = weights.defaultWeight;
  return options;
}

qrn::DoubleProperty *graphWeights(qrn::Graph &graph, double defaultWeight) {
  qrn::PropertyInterface *found = graph.findProperty(WeightProperty);
  if (found != nullptr)
    return dynamic_cast<qrn::DoubleProperty *>(found);
  auto *dist = new qrn::DoubleProperty(&graph, WeightProperty);
  dist->setAllEdgeValue(defaultWeight);
  graph.attachLocalProperty(WeightProperty, dist);
  return dist;
}

qrn::DoubleProperty *documentWeights(GraphDocument &doc, const WeightOptions &weights,
                                     std::string &error, std::vector<std::string> &notes) {
  if (doc.weightIndex < 0) {
    std::string numeric; // what the attribute could have named
    for (const Attribute &attribute : doc.attributes)
      if (attribute.property != nullptr &&
          (attribute.domain == Domain::Edge || attribute.domain == Domain::All))
        numeric += (numeric.empty() ? "" : ", ") + displayText(attribute.name);
    if (weights.attribute) {
      error = doc.path + " has no numeric edge attribute '" + displayText(*weights.attribute) +
              "'" + (numeric.empty() ? std::string() : "; it has " + numeric);
      return nullptr;
    }
    if (!numeric.empty() && !weights.defaultGiven)
      notes.push_back(doc.path + " has no edge attribute 'dist', so every edge weighs " +
                      formatNumber(weights.defaultWeight) + "; to weigh edges by " + numeric +
                      ", give --dist NAME");
  }
  qrn::DoubleProperty *dist = graphWeights(*doc.graph, weights.defaultWeight);
  if (dist == nullptr)
    error = doc.path + ": 'dist' is not a numeric property";
  return dist;
}

} // namespace qrun
