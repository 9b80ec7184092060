// GraphFile: a graph file read for a run, with the weight rule applied to its edges.
#include "GraphFile.h"

#include "Formats.h"
#include "Readers.h"

namespace qrun::python {

namespace {

bool argumentProblem(FileProblem &problem, const std::string &path, const std::string &message) {
  problem.kind = FileProblem::Kind::Argument;
  problem.error.file = path;
  problem.error.message = message;
  return false;
}

bool onEdges(const Attribute &a) {
  return a.domain == Domain::Edge || a.domain == Domain::All;
}
bool onNodes(const Attribute &a) {
  return a.domain == Domain::Node || a.domain == Domain::All;
}

/// The numeric attribute of that name on edges (or on nodes), null when the file has none.
const Attribute *numericAttribute(const GraphDocument &doc, const std::string &name, bool nodes) {
  for (const Attribute &a : doc.attributes)
    if (a.property != nullptr && a.name == name && (nodes ? onNodes(a) : onEdges(a)))
      return &a;
  return nullptr;
}

/// The numeric edge (or node) attributes of the file, quoted.
std::vector<std::string> numericAttributes(const GraphDocument &doc, bool nodes) {
  std::vector<std::string> names;
  for (const Attribute &a : doc.attributes)
    if (a.property != nullptr && (nodes ? onNodes(a) : onEdges(a)))
      names.push_back("'" + a.name + "'");
  return names;
}

std::string listed(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

} // namespace

bool readGraphFile(const std::string &path, const std::string &format, const WeightChoice &weight,
                   GraphDocument &doc, FileProblem &problem) {
  InputFormat chosen = InputFormat::Csv;
  if (format.empty() ? !inputFormatOfPath(path, chosen) : !inputFormatNamed(format, chosen))
    return argumentProblem(problem, path,
                           format.empty()
                               ? std::string("cannot tell the format from the file name; give "
                                             "format= one of ") +
                                     InputFormatNames
                               : "unknown format '" + format + "' (" + InputFormatNames + ")");
  ReadOptions options;
  options.weightAttribute = weight.attribute.value_or("dist");
  options.defaultWeight = missingWeight(weight);
  const bool ok = readDocument(chosen, path, options, doc, problem.error);
  if (!ok) {
    problem.kind = FileProblem::Kind::Read;
    return false;
  }
  if (doc.weightIndex >= 0 || doc.graph->numberOfEdges() == 0)
    return true;
  if (weight.attribute) {
    if (numericAttribute(doc, *weight.attribute, true) != nullptr)
      return argumentProblem(problem, path,
                             "'" + *weight.attribute +
                                 "' is a node attribute; give it as node_weight='" +
                                 *weight.attribute + "'");
    const std::string others = listed(numericAttributes(doc, false));
    return argumentProblem(problem, path,
                           "no numeric edge attribute '" + *weight.attribute + "'" +
                               (others.empty() ? "" : "; the file has " + others));
  }
  // The reader attached "dist" weighing every edge the default; the rule may take "weight"
  // instead, or weigh every edge alike.
  const Attribute *fallback = numericAttribute(doc, "weight", false);
  const WeightDecision decision = chooseWeight(weight, false, fallback != nullptr,
                                               [&] { return numericAttributes(doc, false); });
  if (!decision.error.empty())
    return argumentProblem(problem, path, decision.error);
  auto *dist = dynamic_cast<qrn::DoubleProperty *>(doc.graph->findProperty("dist"));
  if (fallback == nullptr) {
    dist->setAllEdgeValue(decision.edgeWeight);
    return true;
  }
  // Edges without a value of their own have the key's default, when the file gives one.
  const bool keyDefault = fallback->defaultText.has_value();
  const unsigned int edges = doc.graph->numberOfEdges();
  for (unsigned int e = 0; e < edges; ++e) {
    const bool present = e < fallback->present.size() && fallback->present[e];
    if (present || keyDefault)
      dist->setEdgeValue(qrn::edge(e), fallback->property->getEdgeValue(qrn::edge(e)));
  }
  return true;
}

std::unique_ptr<qrn::DoubleProperty> fileNodeWeights(const GraphDocument &doc,
                                                     const std::string &name, double missing,
                                                     FileProblem &problem) {
  const Attribute *attribute = numericAttribute(doc, name, true);
  if (attribute == nullptr) {
    const std::string others = listed(numericAttributes(doc, true));
    argumentProblem(problem, doc.path,
                    "no numeric node attribute '" + name + "'" +
                        (others.empty() ? "" : "; the file has " + others));
    return nullptr;
  }
  const std::vector<bool> &present =
      attribute->domain == Domain::All ? attribute->nodePresent : attribute->present;
  const bool keyDefault = attribute->defaultText.has_value();
  auto weights = std::make_unique<qrn::DoubleProperty>(doc.graph.get());
  const unsigned int nodes = doc.graph->numberOfNodes();
  for (unsigned int n = 0; n < nodes; ++n) {
    const bool own = (n < present.size() && present[n]) || keyDefault;
    weights->setNodeValue(qrn::node(n),
                          own ? attribute->property->getNodeValue(qrn::node(n)) : missing);
  }
  return weights;
}

} // namespace qrun::python
