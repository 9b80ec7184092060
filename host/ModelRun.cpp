// A metric run with the model around it, on a graph a host built.
#include "ModelRun.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <stdexcept>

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
#include "WalkOrder.h"

namespace qrun {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

qrn::DoubleProperty &distOf(qrn::Graph &graph) {
  auto *dist = dynamic_cast<qrn::DoubleProperty *>(graph.findProperty("dist"));
  if (dist == nullptr)
    throw std::invalid_argument("the graph carries no numeric \"dist\"");
  return *dist;
}

/// The node values of from, a property of a graph with the same node ids as target, as a
/// property of target.
std::unique_ptr<qrn::DoubleProperty> nodeValuesOn(qrn::Graph &target,
                                                  const qrn::DoubleProperty &from) {
  auto copy = std::make_unique<qrn::DoubleProperty>(&target);
  qrn::node n;
  forEach (n, target.allNodes())
    copy->setNodeValue(n, from.getNodeValue(n));
  return copy;
}

/// What a refusal tells of the graph's cycles, in the graph's own direction.
void describeCycles(const qrn::Graph &graph, ModelResult &result) {
  if (result.outcome.status != MetricOutcome::Status::Refused)
    return;
  result.cycle = qrn::AcyclicTest::findCycle(&graph);
  if (!result.cycle.empty())
    result.cycleGroups = findCycleGroups(graph);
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
    outcome.category = plugin ? plugin->category() : std::string("missing");
    outcome.message = "'" + algorithm + "' is a " + outcome.category +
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

ModelResult runModel(const std::string &algorithm, qrn::Graph &graph,
                     const ModelRunOptions &options) {
  ModelResult result;
  const auto enter = [&options](const std::string &phase) {
    if (options.onPhase)
      options.onPhase(phase);
  };
  qrn::Graph *work = &graph;
  qrn::DoubleProperty *workDist = &distOf(graph);
  const qrn::DoubleProperty *nodeWeights = options.nodeWeights;

  Condensation condensation;
  if (options.condense) {
    enter("condensing the cycles");
    condensation = condense(graph, findCycleGroups(graph), *workDist, options.nodeWeights);
    result.mergedGroups = condensation.mergedGroups;
    result.stepOf = condensation.nodeOf;
    work = condensation.graph.get();
    workDist = condensation.dist;
    nodeWeights = condensation.nodeWeights;
  } else {
    result.stepOf.resize(graph.numberOfNodes());
    std::iota(result.stepOf.begin(), result.stepOf.end(), 0u);
  }

  if (options.schedule) {
    enter("computing the schedule with " + displayText(algorithm));
    const MetricRun run = [&](qrn::Graph &g, qrn::DoubleProperty &values, std::string &message) {
      result.outcome = runMetric(algorithm, g, values);
      message = result.outcome.message;
      return result.outcome.status == MetricOutcome::Status::Done;
    };
    std::string message;
    if (!computeSchedule(*work, *workDist, nodeWeights, run, result.schedule, message))
      describeCycles(graph, result);
    return result;
  }

  // The metric reads the weights from "dist": node weights or reversing need a graph of the
  // run's own; a condensation is one already.
  std::unique_ptr<qrn::Graph> copy;
  std::unique_ptr<qrn::DoubleProperty> copiedWeights;
  if (options.reverse || (nodeWeights != nullptr && !options.condense)) {
    copy = options.reverse ? reversedGraph(*work, workDist) : copiedGraph(*work, workDist);
    if (nodeWeights != nullptr) {
      copiedWeights = nodeValuesOn(*copy, *nodeWeights);
      nodeWeights = copiedWeights.get();
    }
    work = copy.get();
    workDist = &distOf(*copy);
  }
  // The path shows the edges' own weights, which preparing the node weights overwrites.
  std::vector<double> edgeWeights;
  if (nodeWeights != nullptr) {
    if (options.path) {
      edgeWeights.resize(work->numberOfEdges());
      qrn::edge e;
      forEach (e, work->allEdges())
        edgeWeights[e.id] = workDist->getEdgeValue(e);
    }
    prepareNodeWeightedDist(*work, *workDist, *nodeWeights, *workDist);
  }

  enter("running " + displayText(algorithm));
  qrn::DoubleProperty values(work);
  // On a cyclic graph there is no walk order: the metric then refuses the graph itself.
  const WalkOrderedGraph ordered = work->numberOfEdges() >= options.walkOrderFromEdges
                                       ? walkOrderedCopy(*work, *workDist, options.threads)
                                       : WalkOrderedGraph();
  std::unique_ptr<qrn::DoubleProperty> orderedValues;
  if (ordered) {
    orderedValues = std::make_unique<qrn::DoubleProperty>(ordered.graph.get());
    result.outcome = runMetric(algorithm, *ordered.graph, *orderedValues);
    qrn::node n;
    forEach (n, work->allNodes())
      values.setNodeValue(n, orderedValues->getNodeValue(ordered.nodeOf(n)));
  } else {
    result.outcome = runMetric(algorithm, *work, values);
  }
  if (result.outcome.status != MetricOutcome::Status::Done) {
    describeCycles(graph, result);
    return result;
  }
  // With node weights each node's own weight is added to what the metric gave; the path
  // is read off the metric's values all the same, where the sums are exact.
  std::unique_ptr<qrn::DoubleProperty> withNodeWeights;
  if (nodeWeights != nullptr) {
    withNodeWeights = std::make_unique<qrn::DoubleProperty>(work);
    qrn::node n;
    forEach (n, work->allNodes())
      withNodeWeights->setNodeValue(n, nodeWeights->getNodeValue(n) + values.getNodeValue(n));
  }
  const qrn::DoubleProperty &total = withNodeWeights ? *withNodeWeights : values;
  result.values.resize(graph.numberOfNodes());
  for (std::size_t id = 0; id < result.values.size(); ++id)
    result.values[id] = total.getNodeValue(qrn::node(result.stepOf[id]));

  if (!options.path || work->numberOfNodes() == 0)
    return result;
  enter("finding the heaviest path");
  const qrn::node start = options.pathFrom ? qrn::node(result.stepOf[options.pathFrom->id])
                                           : heaviestNode(*work, total);
  // Read off the metric's values and the weights it read, where the sums are exact; the
  // run's graph has the edge ids of the graph (or condensation) it copies.
  auto addStep = [&](qrn::node step) {
    if (options.condense) {
      const NodeRange members = condensation.members(step);
      result.pathSteps.emplace_back(members.begin(), members.end());
    } else {
      result.pathSteps.push_back({step});
    }
    result.pathStepGroups.push_back(options.condense && condensation.isGroup(step));
    if (nodeWeights != nullptr)
      result.pathNodeWeights.push_back(nodeWeights->getNodeValue(step));
  };
  addStep(start);
  // Read on the copy the metric ran on, whose edges of each node keep their order; the
  // original's adjacency is then never needed.
  std::vector<qrn::edge> pathEdges;
  if (ordered) {
    pathEdges = heaviestPath(*ordered.graph, *ordered.dist, *orderedValues, ordered.nodeOf(start));
    for (qrn::edge &e : pathEdges)
      e = qrn::edge(ordered.originalEdge[e.id]);
  } else {
    pathEdges = heaviestPath(*work, *workDist, values, start);
  }
  for (const qrn::edge e : pathEdges) {
    addStep(work->edgeTarget(e));
    result.pathWeights.push_back(nodeWeights != nullptr ? edgeWeights[e.id]
                                                        : workDist->getEdgeValue(e));
    result.pathEdges.push_back(options.condense ? condensation.originalEdge[e.id] : e);
  }
  result.pathTotal = total.getNodeValue(start);
  if (options.reverse) {
    std::reverse(result.pathSteps.begin(), result.pathSteps.end());
    std::reverse(result.pathWeights.begin(), result.pathWeights.end());
    std::reverse(result.pathStepGroups.begin(), result.pathStepGroups.end());
    std::reverse(result.pathNodeWeights.begin(), result.pathNodeWeights.end());
    std::reverse(result.pathEdges.begin(), result.pathEdges.end());
  }
  return result;
}

} // namespace qrun
