// Job: one run of a metric plug-in on a graph document.
#include "Job.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <quarn/AcyclicTest.h>
#include <quarn/DataSet.h>
#include <quarn/ForEach.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>
#include <quarn/PluginProgress.h>
#include <quarn/PropertyAlgorithm.h>

#include "Condense.h"
#include "CycleGroups.h"
#include "GraphCopy.h"
#include "HeaviestPath.h"
#include "NodeWeights.h"
#include "Plugins.h"
#include "Text.h"

namespace qrun {

Job::Job(GraphDocument &doc, JobOptions options, ModelOptions model)
    : doc(doc), options(std::move(options)), model(std::move(model)) {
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

std::string Job::nodeName(qrn::node n) const {
  return pathStepText(doc.shownName(n.id));
}

bool Job::readNodeWeights() {
  const std::string &name = *model.nodeWeight;
  const Attribute *found = nullptr;
  std::string numeric; // what the option could have named
  for (const Attribute &attribute : doc.attributes) {
    const bool onNodes = attribute.domain == Domain::Node || attribute.domain == Domain::All;
    if (attribute.name == name && onNodes && attribute.property != nullptr)
      found = &attribute;
    if (attribute.name == name && attribute.domain == Domain::Edge && found == nullptr) {
      message_ = doc.path + ": '" + displayText(name) +
                 "' is an edge attribute; to weigh the edges by it, give --dist " +
                 displayText(name);
      return false;
    }
    if (onNodes && attribute.property != nullptr)
      numeric += (numeric.empty() ? "" : ", ") + displayText(attribute.name);
  }
  if (found == nullptr) {
    message_ = doc.path + " has no numeric node attribute '" + displayText(name) + "'" +
               (numeric.empty() ? std::string() : "; it has " + numeric);
    return false;
  }
  const std::vector<bool> &present =
      found->domain == Domain::All ? found->nodePresent : found->present;
  const bool keyDefault = found->defaultText.has_value();
  nodeWeights = std::make_unique<qrn::DoubleProperty>(doc.graph.get(), name);
  qrn::node n;
  forEach (n, doc.graph->allNodes()) {
    const bool own = n.id < present.size() && present[n.id];
    nodeWeights->setNodeValue(n, own || keyDefault ? found->property->getNodeValue(n)
                                                   : model.defaultNodeWeight);
  }
  return true;
}

bool Job::runMetric(qrn::Graph &graph, qrn::DoubleProperty &result, std::string &message) {
  qrn::DataSet dataSet;
  dataSet.set("result", &result);
  qrn::PluginProgress progress;
  qrn::AlgorithmContext context(&graph, &dataSet, &progress);
  std::unique_ptr<qrn::Plugin> plugin(qrn::PluginLister::createPlugin(options.algorithm, &context));
  auto *algorithm = dynamic_cast<qrn::DoubleAlgorithm *>(plugin.get());
  if (algorithm == nullptr) {
    message = "'" + displayText(options.algorithm) + "' is a " +
              (plugin ? plugin->category() : std::string("missing")) +
              " plug-in; quarn-run runs metric plug-ins, which compute a number per node";
    failure = JobStatus::Failed;
    return false;
  }
  if (!algorithm->check(message)) {
    failure = JobStatus::Refused;
    checkRefused = true;
    return false;
  }
  if (!algorithm->run()) {
    message = options.algorithm + " failed on " + doc.path;
    failure = JobStatus::Refused;
    return false;
  }
  return true;
}

JobStatus Job::run() {
  enter("preparing the weights");
  weights = documentWeights(doc, options.weights, message_, notes_);
  if (weights == nullptr)
    return JobStatus::Failed;
  if (model.nodeWeight && !readNodeWeights())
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
  const auto refused = [this](const std::string &message) {
    message_ = message;
    if (checkRefused) {
      pluginMessage_ = true;
      std::string report = cycleGroupsReport(*doc.graph, findCycleGroups(*doc.graph),
                                             [this](qrn::node n) { return nodeName(n); });
      if (!report.empty()) {
        report.pop_back(); // the caller ends the message
        message_ += '\n' + report;
      }
    }
    return failure;
  };

  // The graph in the document's direction that the plug-in computes on: the document's own,
  // or one node per group of nodes on cycles.
  qrn::Graph *base = graph;
  qrn::DoubleProperty *baseLags = weights;
  const qrn::DoubleProperty *baseNodeWeights = nodeWeights.get();
  std::optional<Condensation> condensation;
  if (model.condense) {
    enter("condensing the cycles");
    condensation = condense(*graph, findCycleGroups(*graph), *weights, nodeWeights.get());
    base = condensation->graph.get();
    baseLags = condensation->dist;
    baseNodeWeights = condensation->nodeWeights;
    const std::size_t merged = condensation->mergedGroups;
    notes_.push_back(std::to_string(merged) + (merged == 1 ? " group" : " groups") +
                     " of nodes on cycles made one node each");
  }
  const auto original = [&](qrn::node n) {
    return condensation ? *condensation->members(n).begin() : n;
  };
  const auto onBase = [&](qrn::node n) {
    return condensation ? condensation->condensedNode(n) : n;
  };
  values = std::make_unique<qrn::DoubleProperty>(graph, options.resultName);

  if (model.schedule) {
    enter("computing the schedule with " + displayText(options.algorithm));
    Schedule times;
    std::string message;
    const MetricRun metric = [this](qrn::Graph &g, qrn::DoubleProperty &v, std::string &m) {
      return runMetric(g, v, m);
    };
    if (!computeSchedule(*base, *baseLags, baseNodeWeights, metric, times, message))
      return refused(message);
    if (condensation) {
      // Every member of a group has its group's times.
      Schedule spread;
      spread.totalDuration = times.totalDuration;
      const std::size_t count = doc.nodeNames.size();
      std::vector<double> *from[] = {&times.duration,       &times.earliestStart,
                                     &times.earliestFinish, &times.latestStart,
                                     &times.latestFinish,   &times.slack};
      std::vector<double> *to[] = {&spread.duration,       &spread.earliestStart,
                                   &spread.earliestFinish, &spread.latestStart,
                                   &spread.latestFinish,   &spread.slack};
      for (std::size_t c = 0; c < std::size(from); ++c) {
        to[c]->resize(count);
        for (unsigned int i = 0; i < count; ++i)
          (*to[c])[i] = (*from[c])[onBase(qrn::node(i)).id];
      }
      spread.critical.resize(count);
      for (unsigned int i = 0; i < count; ++i)
        spread.critical[i] = times.critical[onBase(qrn::node(i)).id];
      times = std::move(spread);
    }
    qrn::node n;
    forEach (n, graph->allNodes())
      values->setNodeValue(n, times.earliestStart[n.id]);
    notes_.push_back("the project takes " + formatNumber(times.totalDuration));
    schedule_ = std::move(times);
    path.clear();
    pathStart = qrn::node();
    return JobStatus::Done;
  }

  // A copy when the weights the plug-in reads differ from the document's, or the edges'
  // direction does.
  std::unique_ptr<qrn::Graph> copy;
  if (model.reverse)
    copy = reversedGraph(*base, baseLags);
  else if (baseNodeWeights != nullptr)
    copy = copiedGraph(*base, baseLags);
  qrn::Graph *runGraph = copy ? copy.get() : base;
  qrn::DoubleProperty *runDist =
      copy ? copy->getLocalProperty<qrn::DoubleProperty>(WeightProperty) : baseLags;
  if (baseNodeWeights != nullptr)
    prepareNodeWeightedDist(*runGraph, *runDist, *baseNodeWeights, *runDist);

  enter("running " + displayText(options.algorithm));
  qrn::DoubleProperty runValues(runGraph);
  std::string message;
  if (!runMetric(*runGraph, runValues, message))
    return refused(message);
  qrn::DoubleProperty finalValues(runGraph);
  qrn::node n;
  forEach (n, runGraph->allNodes())
    finalValues.setNodeValue(n, runValues.getNodeValue(n));
  if (baseNodeWeights != nullptr)
    finishNodeWeightedValues(*runGraph, *baseNodeWeights, finalValues);
  forEach (n, graph->allNodes())
    values->setNodeValue(n, finalValues.getNodeValue(onBase(n)));

  enter("finding the heaviest path");
  // Read off the run graph, whose prepared weights sum exactly to the plug-in's values; its
  // edges have the ids of base's.
  const qrn::node end =
      pathStart.isValid() ? onBase(pathStart) : heaviestNode(*runGraph, finalValues);
  std::vector<qrn::edge> walk;
  if (end.isValid())
    walk = heaviestPath(*runGraph, *runDist, runValues, end);
  if (model.reverse)
    std::reverse(walk.begin(), walk.end());
  pathReport_ = PathReport();
  path.clear();
  pathStart = qrn::node();
  if (!end.isValid())
    return JobStatus::Done;
  const qrn::node first = model.reverse && !walk.empty() ? base->edgeSource(walk.front()) : end;
  const auto step = [&](qrn::node b) {
    const NodeName shown = [this](qrn::node o) { return std::string(doc.shownName(o.id)); };
    const NodeName id = [this](qrn::node o) { return std::string(doc.nodeNames[o.id]); };
    pathReport_.nodes.push_back(condensation ? condensedName(*condensation, b, shown) : shown(b));
    pathReport_.ids.push_back(condensation ? condensedName(*condensation, b, id) : id(b));
  };
  pathReport_.none = false;
  pathReport_.total = finalValues.getNodeValue(end);
  step(first);
  if (baseNodeWeights != nullptr)
    pathReport_.terms.push_back(baseNodeWeights->getNodeValue(first));
  for (const qrn::edge e : walk) {
    const qrn::node target = base->edgeTarget(e);
    step(target);
    pathReport_.terms.push_back(baseLags->getEdgeValue(e) +
                                (baseNodeWeights ? baseNodeWeights->getNodeValue(target) : 0.0));
    path.push_back(condensation ? condensation->originalEdge[e.id] : e);
  }
  pathStart = original(first);
  return JobStatus::Done;
}

Results Job::results() const {
  return Results{doc, *weights, *values, options.resultName, path, pathStart, schedule()};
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
