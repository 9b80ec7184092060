// The weight policy: which edge values a metric plug-in reads as "dist".
#include "Weights.h"

#include <quarn/ForEach.h>

#include "Text.h"

namespace qrun {

ReadOptions readOptions(const WeightOptions &weights) {
  ReadOptions options;
  // No file attribute has an empty name, so with none asked for the reader takes none and
  // attaches a "dist" of the uniform weight.
  options.weightAttribute =
      weights.none ? std::string() : weights.attribute.value_or(WeightProperty);
  options.defaultWeight = weights.none ? uniformWeight(weights) : weights.defaultWeight;
  return options;
}

bool isDotDrawingAttribute(const std::string &name) {
  static const char *const drawing[] = {
      "weight",    "penwidth",      "len",         "minlen",        "fontsize",
      "arrowsize", "labelfontsize", "labelangle",  "labeldistance", "arrowhead",
      "arrowtail", "headport",      "tailport",    "pos",           "lp",
      "xlp",       "head_lp",       "tail_lp",     "width",         "height",
      "showboxes", "layer",         "peripheries", "group"};
  for (const char *attribute : drawing)
    if (name == attribute)
      return true;
  return false;
}

double uniformWeight(const WeightOptions &weights) {
  if (weights.defaultGiven)
    return weights.defaultWeight;
  return weights.onNodes ? 0 : 1;
}

WeightDecision decideWeights(const WeightOptions &weights, bool hasDist, bool hasWeight,
                             const std::function<std::vector<std::string>()> &otherNumeric) {
  WeightDecision decision;
  if (weights.attribute || weights.none || hasDist)
    return decision;
  if (weights.defaultGiven) {
    decision.kind = WeightDecision::Kind::Uniform;
    return decision;
  }
  if (hasWeight) {
    decision.kind = WeightDecision::Kind::Weight;
    return decision;
  }
  decision.others = otherNumeric();
  decision.kind =
      decision.others.empty() ? WeightDecision::Kind::Uniform : WeightDecision::Kind::Refused;
  return decision;
}

WeightDecision applyWeightRule(GraphDocument &doc, const WeightOptions &weights,
                               std::vector<std::string> &drawing) {
  auto *dist = dynamic_cast<qrn::DoubleProperty *>(doc.graph->findProperty(WeightProperty));
  if (dist == nullptr)
    return WeightDecision(); // not the reader's: documentWeights says what is wrong
  const bool dot = doc.format == "dot";
  int chosen = -1;
  std::vector<std::string> numeric; // the names a user could choose
  for (std::size_t i = 0; i < doc.attributes.size(); ++i) {
    const Attribute &attribute = doc.attributes[i];
    if (attribute.property == nullptr ||
        (attribute.domain != Domain::Edge && attribute.domain != Domain::All))
      continue;
    if (dot && isDotDrawingAttribute(attribute.name)) {
      drawing.push_back(attribute.name);
      continue;
    }
    if (attribute.name == "weight" && chosen < 0)
      chosen = static_cast<int>(i);
    else
      numeric.push_back(attribute.name);
  }
  WeightDecision decision =
      decideWeights(weights, doc.weightIndex >= 0, chosen >= 0, [&] { return numeric; });
  if (decision.kind == WeightDecision::Kind::Uniform) {
    dist->setAllEdgeValue(uniformWeight(weights));
  } else if (decision.kind == WeightDecision::Kind::Weight) {
    // An edge without a value of its own has the key's default when the file gives one,
    // and otherwise the weight of an edge without "dist".
    const Attribute &attribute = doc.attributes[std::size_t(chosen)];
    const bool keyDefault = attribute.defaultText.has_value();
    qrn::edge e;
    forEach (e, doc.graph->allEdges()) {
      const bool present = e.id < attribute.present.size() && attribute.present[e.id];
      if (present || keyDefault)
        dist->setEdgeValue(e, attribute.property->getEdgeValue(e));
    }
    doc.weightIndex = chosen;
  }
  return decision;
}

bool chooseWeights(GraphDocument &doc, const WeightOptions &weights, std::string &error,
                   std::vector<std::string> &notes) {
  std::vector<std::string> drawing;
  const WeightDecision decision = applyWeightRule(doc, weights, drawing);
  const auto listed = [](const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names)
      text += (text.empty() ? "" : ", ") + displayText(name);
    return text;
  };
  const std::string drawn = drawing.empty() ? std::string()
                                            : " (" + listed(drawing) + " only draw" +
                                                  (drawing.size() == 1 ? "s" : "") +
                                                  " the graph; --dist NAME takes one all the same)";
  switch (decision.kind) {
  case WeightDecision::Kind::Named:
    return true;
  case WeightDecision::Kind::Weight:
    notes.push_back(doc.path + " has no edge attribute 'dist', so its edge attribute 'weight' " +
                    "is the weight; --dist NAME takes another");
    return true;
  case WeightDecision::Kind::Refused:
    error = doc.path + " has no edge attribute 'dist' or 'weight' but the numeric edge " +
            "attribute" + (decision.others.size() == 1 ? " " : "s ") + listed(decision.others) +
            ": give --dist NAME to weigh the edges by one, or --default-dist X to weigh " +
            "every edge X" + drawn;
    return false;
  case WeightDecision::Kind::Uniform:
    if (!weights.onNodes && !weights.defaultGiven && doc.graph->numberOfEdges() != 0)
      notes.push_back(doc.path + " has no numeric edge attribute" + drawn +
                      ", so every edge weighs " + formatNumber(uniformWeight(weights)) +
                      " and a value counts edges; --default-dist X weighs every edge X");
    return true;
  }
  return true;
}

std::unique_ptr<qrn::DoubleProperty> documentNodeWeights(const GraphDocument &doc,
                                                         const std::string &name, double missing) {
  const Attribute *found = nullptr;
  for (const Attribute &attribute : doc.attributes)
    if (attribute.name == name && attribute.property != nullptr &&
        (attribute.domain == Domain::Node || attribute.domain == Domain::All))
      found = &attribute;
  if (found == nullptr)
    return nullptr;
  const std::vector<bool> &present =
      found->domain == Domain::All ? found->nodePresent : found->present;
  const bool keyDefault = found->defaultText.has_value();
  auto weights = std::make_unique<qrn::DoubleProperty>(doc.graph.get(), name);
  qrn::node n;
  forEach (n, doc.graph->allNodes()) {
    const bool own = n.id < present.size() && present[n.id];
    weights->setNodeValue(n, own || keyDefault ? found->property->getNodeValue(n) : missing);
  }
  return weights;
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
      for (const Attribute &attribute : doc.attributes)
        if (attribute.name == *weights.attribute && attribute.domain == Domain::Node) {
          error = doc.path + ": '" + displayText(attribute.name) +
                  "' is a node attribute; to weigh the nodes by it, give --node-weight " +
                  displayText(attribute.name);
          return nullptr;
        }
      error = doc.path + " has no numeric edge attribute '" + displayText(*weights.attribute) +
              "'" + (numeric.empty() ? std::string() : "; it has " + numeric);
      return nullptr;
    }
    // Graphviz's drawing attributes are no weights a note should suggest.
    bool suggest = false;
    for (const Attribute &attribute : doc.attributes)
      suggest = suggest || (attribute.property != nullptr && attribute.domain != Domain::Node &&
                            attribute.domain != Domain::Graph &&
                            !(doc.format == "dot" && isDotDrawingAttribute(attribute.name)));
    if (suggest && !weights.defaultGiven && !weights.none)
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
