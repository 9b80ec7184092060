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

/// The numeric edge attribute of that name, null when the file has none.
const Attribute *numericEdgeAttribute(const GraphDocument &doc, const std::string &name) {
  for (const Attribute &a : doc.attributes)
    if (a.property != nullptr && a.name == name &&
        (a.domain == Domain::Edge || a.domain == Domain::All))
      return &a;
  return nullptr;
}

/// "a, b" for the numeric edge attributes of the file; empty when there is none.
std::string numericEdgeAttributes(const GraphDocument &doc) {
  std::string names;
  for (const Attribute &a : doc.attributes)
    if (a.property != nullptr && (a.domain == Domain::Edge || a.domain == Domain::All))
      names += (names.empty() ? "'" : ", '") + a.name + "'";
  return names;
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
    const std::string others = numericEdgeAttributes(doc);
    return argumentProblem(problem, path,
                           "no numeric edge attribute '" + *weight.attribute + "'" +
                               (others.empty() ? "" : "; the file has " + others));
  }
  // The reader attached "dist" weighing every edge the default; take "weight" instead, or
  // weigh every edge alike.
  auto *dist = dynamic_cast<qrn::DoubleProperty *>(doc.graph->findProperty("dist"));
  const Attribute *fallback = numericEdgeAttribute(doc, "weight");
  if (fallback == nullptr) {
    dist->setAllEdgeValue(uniformWeight(weight));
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

} // namespace qrun::python
