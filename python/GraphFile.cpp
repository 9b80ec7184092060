// GraphFile: a graph file read for a run, with the weights the rule chose for its edges.
#include "GraphFile.h"

#include "Formats.h"
#include "Input.h"
#include "Readers.h"

namespace qrun::python {

namespace {

// Marks the problem as an Argument failure and always returns false, so a caller can report and
// leave in a single return statement.
bool argumentProblem(FileProblem &problem, const std::string &path, const std::string &message) {
  problem.kind = FileProblem::Kind::Argument;
  problem.error.file = path;
  problem.error.message = message;
  return false;
}

// An attribute of Domain::All passes both this test and onNodes, so one name can be found on edges
// and on nodes alike.
bool onEdges(const Attribute &a) {
  return a.domain == Domain::Edge || a.domain == Domain::All;
}
bool onNodes(const Attribute &a) {
  return a.domain == Domain::Node || a.domain == Domain::All;
}

/// The numeric attribute of that name on edges (or on nodes), null when the file has none.
const Attribute *numericAttribute(const GraphDocument &doc, const std::string &name, bool nodes) {
  // A null property marks an attribute without numeric values and is passed over even when its
  // name matches. The first match in the document's order wins.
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

// Callers test the result for being empty to decide whether to add a list to their message, so no
// names must give empty text.
std::string listed(const std::vector<std::string> &names) {
  return fewNames(names);
}

std::vector<std::string> quoted(const std::vector<std::string> &names) {
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string &name : names)
    result.push_back("'" + name + "'");
  return result;
}

} // namespace

// An absent default and an explicit 0 both store defaultWeight 0; defaultGiven alone tells them
// apart. default=0 gives 0 with true, None gives 0 with false.
WeightOptions weightOptions(const std::optional<std::string> &attribute,
                            std::optional<double> defaultWeight, bool onNodes, bool none) {
  WeightOptions weights;
  weights.none = none;
  weights.attribute = attribute;
  weights.defaultWeight = defaultWeight.value_or(0);
  weights.defaultGiven = defaultWeight.has_value();
  weights.onNodes = onNodes;
  return weights;
}

std::string weightRefusal(const std::vector<std::string> &names) {
  return "the edges have no '" + std::string(WeightProperty) +
         "' or 'weight' but numeric attributes " + listed(names) +
         ": name the weight with weight=NAME, or give default=X to weigh every edge X";
}

// Works in a fixed order: settle the format, read the document, join the node table, then choose
// the weights. The join comes before the choice so that chooseWeights sees the document with the
// table's columns in it.
bool readGraphFile(const std::string &path, const std::string &format, const NodeTableOption &nodes,
                   const WeightOptions &weights, GraphDocument &doc, DocumentWeights &weighed,
                   FileProblem &problem) {
  InputFormat chosen = InputFormat::Csv;
  // A format given by name wins and the path's extension is then not looked at. Either lookup
  // writes chosen, so Csv is only its starting value.
  if (format.empty() ? !inputFormatOfPath(path, chosen) : !inputFormatNamed(format, chosen))
    return argumentProblem(problem, path,
                           format.empty()
                               ? std::string("cannot tell the format from the file name; give "
                                             "format= one of ") +
                                     InputFormatNames
                               : "unknown format '" + format + "' (" + InputFormatNames + ")");
  std::string sniffed;
  if (format.empty() && genericInputExtension(path)) { // .txt: the first bytes tell
    if (!sniffFormat(path, sniffed, problem.error, true)) {
      problem.kind = FileProblem::Kind::Read;
      return false;
    }
    // The format found from the content replaces the one the extension gave. A format named by the
    // caller never gets here, even for a .txt path.
    inputFormatNamed(sniffed, chosen);
  }
  // The node table is joined only after the document was read, since && stops at the first
  // failure. Both steps report into problem.error, so one Read kind serves for both.
  const bool ok =
      readDocument(chosen, path, readOptions(weights), doc, problem.error) &&
      (nodes.path.empty() || joinNodeTable(nodes.path, nodes.idColumn, doc, problem.error));
  if (!ok) {
    problem.kind = FileProblem::Kind::Read;
    return false;
  }
  // A task table's lags are its edges' weights, unless weight= names another attribute.
  WeightOptions taken = weights;
  // Only known once the document is read, hence a copy of the options changed here rather than
  // before readDocument. weight=False also keeps the lags out.
  if (doc.tasks && !taken.attribute && !taken.none) {
    taken.attribute = doc.tasks->lagAttribute;
    taken.onNodes = true;
  }
  weighed = chooseWeights(doc, taken);
  if (weighed.ok())
    return true;
  // Tested only after a failed choice, so a graph without edges is accepted even when weight=
  // names an attribute the file lacks.
  if (doc.graph->numberOfEdges() == 0) {
    // Nothing to weigh, whatever the file's attributes: every edge (none) weighs the same.
    WeightOptions none = taken;
    none.none = true;
    weighed = chooseWeights(doc, none);
    return true;
  }
  // A refusal has its own wording because no attribute need have been asked for. The messages
  // below dereference taken.attribute, so any other problem must come with a name.
  if (weighed.problem == DocumentWeights::Problem::Refused)
    return argumentProblem(problem, path, weightRefusal(quoted(weighed.decision.others)));
  // The name is looked up again among the node attributes, so that a weight asked for on the wrong
  // side gets the argument to use instead of a plain "no such attribute".
  if (numericAttribute(doc, *taken.attribute, true) != nullptr)
    return argumentProblem(problem, path,
                           "'" + *taken.attribute +
                               "' is a node attribute; give it as node_weight='" +
                               *taken.attribute + "'");
  const std::string others = listed(quoted(weighed.numeric));
  return argumentProblem(problem, path,
                         "no numeric edge attribute '" + *taken.attribute + "'" +
                             (others.empty() ? "" : "; the file has " + others));
}

// The null pointer is what tells the caller of the failure, so the false from argumentProblem is
// dropped. The message lists the numeric node attributes, or ends after the name when there are
// none.
std::unique_ptr<qrn::DoubleProperty> fileNodeWeights(const GraphDocument &doc,
                                                     const std::string &name, double missing,
                                                     FileProblem &problem) {
  std::unique_ptr<qrn::DoubleProperty> weights = documentNodeWeights(doc, name, missing);
  if (weights == nullptr) {
    const std::string others = listed(numericAttributes(doc, true));
    argumentProblem(problem, doc.path,
                    "no numeric node attribute '" + name + "'" +
                        (others.empty() ? "" : "; the file has " + others));
  }
  return weights;
}

} // namespace qrun::python
