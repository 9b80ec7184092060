// Job: one run of a metric plug-in on a graph document.
#include "Job.h"

#include <utility>

#include <quarn/AcyclicTest.h>
#include <quarn/DataSet.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>
#include <quarn/PluginProgress.h>
#include <quarn/PropertyAlgorithm.h>

#include "HeaviestPath.h"
#include "Text.h"

namespace qrun {

Job::Job(GraphDocument &doc, JobOptions options) : doc(doc), options(std::move(options)) {
  if (this->options.resultName.empty())
    this->options.resultName = this->options.algorithm;
}

Job::~Job() = default;

std::string cycleLine(const GraphDocument &doc) {
  const std::vector<qrn::node> cycle = qrn::AcyclicTest::findCycle(doc.graph.get());
  if (cycle.empty())
    return "";
  std::string line = "cycle: ";
  for (const qrn::node n : cycle)
    line += pathStepText(doc.shownName(n.id)) + " -> ";
  return line + pathStepText(doc.shownName(cycle.front().id));
}

JobStatus Job::run() {
  enter("preparing the weights");
  weights = documentWeights(doc, options.weights, message_, notes_);
  if (weights == nullptr)
    return JobStatus::Failed;
  qrn::Graph *graph = doc.graph.get();

  pathStart = qrn::node();
  if (options.pathFrom) {
    for (unsigned int i = 0; i < doc.nodeNames.size() && !pathStart.isValid(); ++i)
      if (doc.nodeNames[i] == *options.pathFrom)
        pathStart = qrn::node(i);
    // Not an id: the node shown by that name, when only one is.
    unsigned int named = 0;
    for (unsigned int i = 0; i < doc.shownNames.size() && !pathStart.isValid(); ++i)
      if (doc.shownNames[i] == *options.pathFrom && named++ == 0)
        pathStart = qrn::node(i);
    for (unsigned int i = pathStart.isValid() ? pathStart.id + 1 : 0;
         named == 1 && i < doc.shownNames.size(); ++i)
      named += doc.shownNames[i] == *options.pathFrom ? 1 : 0;
    const bool ambiguous = named > 1;
    if (ambiguous) {
      message_ = "more than one node of " + doc.path + " is named '" +
                 displayText(*options.pathFrom) + "'; give the id of one";
      return JobStatus::Failed;
    }
    if (!pathStart.isValid()) {
      message_ = doc.path + " has no node '" + displayText(*options.pathFrom) + "'";
      return JobStatus::Failed;
    }
  }

  enter("running " + displayText(options.algorithm));
  values = std::make_unique<qrn::DoubleProperty>(graph, options.resultName);
  qrn::DataSet dataSet;
  dataSet.set("result", values.get());
  qrn::PluginProgress progress;
  qrn::AlgorithmContext context(graph, &dataSet, &progress);
  std::unique_ptr<qrn::Plugin> plugin(qrn::PluginLister::createPlugin(options.algorithm, &context));
  auto *algorithm = dynamic_cast<qrn::DoubleAlgorithm *>(plugin.get());
  if (algorithm == nullptr) {
    message_ = "'" + displayText(options.algorithm) + "' is a " +
               (plugin ? plugin->category() : std::string("missing")) +
               " plug-in; quarn-run runs metric plug-ins, which compute a number per node";
    return JobStatus::Failed;
  }
  std::string refusal;
  if (!algorithm->check(refusal)) {
    message_ = refusal;
    const std::string cycle = cycleLine(doc);
    if (!cycle.empty())
      message_ += '\n' + cycle;
    pluginMessage_ = true;
    return JobStatus::Refused;
  }
  if (!algorithm->run()) {
    message_ = options.algorithm + " failed on " + doc.path;
    return JobStatus::Refused;
  }

  enter("finding the heaviest path");
  if (!pathStart.isValid())
    pathStart = heaviestNode(*graph, *values);
  path.clear();
  if (pathStart.isValid())
    path = heaviestPath(*graph, *weights, *values, pathStart);
  return JobStatus::Done;
}

Results Job::results() const {
  return Results{doc, *weights, *values, options.resultName, path, pathStart};
}

} // namespace qrun
