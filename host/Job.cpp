// Job: one run of a metric plug-in on a graph document.
#include "Job.h"

#include <chrono>
#include <utility>

#include <quarn/AcyclicTest.h>
#include <quarn/DataSet.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>
#include <quarn/PluginProgress.h>
#include <quarn/PropertyAlgorithm.h>

#include "HeaviestPath.h"
#include "Plugins.h"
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
    line += displayText(doc.nodeNames[n.id]) + " -> ";
  return line + displayText(doc.nodeNames[cycle.front().id]);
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

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::mutex &pluginLock() {
  static std::mutex *lock = new std::mutex; // never destroyed: threads may outlive statics
  return *lock;
}

MetricOutcome runMetric(const std::string &algorithm, qrn::Graph &graph,
                        qrn::DoubleProperty &values) {
  std::lock_guard<std::mutex> guard(pluginLock());
  MetricOutcome outcome;
  if (!qrn::PluginLister::pluginExists(algorithm)) {
    outcome.status = MetricOutcome::Status::UnknownPlugin;
    outcome.message = "no plug-in named '" + algorithm + "'; the plug-ins are: " + pluginNames();
    return outcome;
  }
  qrn::DataSet dataSet;
  dataSet.set("result", &values);
  qrn::PluginProgress progress;
  qrn::AlgorithmContext context(&graph, &dataSet, &progress);
  std::unique_ptr<qrn::Plugin> plugin(qrn::PluginLister::createPlugin(algorithm, &context));
  auto *metric = dynamic_cast<qrn::DoubleAlgorithm *>(plugin.get());
  if (metric == nullptr) {
    outcome.status = MetricOutcome::Status::NotMetric;
    outcome.message = "'" + algorithm + "' is a " +
                      (plugin ? plugin->category() : std::string("missing")) +
                      " plug-in; only metric plug-ins, which compute a number per node, run here";
    return outcome;
  }
  auto start = std::chrono::steady_clock::now();
  const bool accepted = metric->check(outcome.message);
  outcome.checkSeconds = secondsSince(start);
  start = std::chrono::steady_clock::now();
  if (!accepted) {
    outcome.status = MetricOutcome::Status::Refused;
  } else if (!metric->run()) {
    outcome.status = MetricOutcome::Status::Failed;
    outcome.message = "'" + algorithm + "' failed on the graph";
  }
  outcome.runSeconds = secondsSince(start);
  return outcome;
}

} // namespace qrun
