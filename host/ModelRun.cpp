// A metric run with the model around it, on a graph a host built.
#include "ModelRun.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>

#include <quarn/AcyclicTest.h>
#include <quarn/ForEach.h>

#include "Condense.h"
#include "CycleGroups.h"
#include "GraphCopy.h"
#include "HeaviestPath.h"
#include "NodeWeights.h"

namespace qrun {

namespace {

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
    result.cycleGroups = findCycleGroups(graph).groups;
}

} // namespace

ModelResult runModel(const std::string &algorithm, qrn::Graph &graph,
                     const ModelRunOptions &options) {
  ModelResult result;
  qrn::Graph *work = &graph;
  qrn::DoubleProperty *workDist = &distOf(graph);
  const qrn::DoubleProperty *nodeWeights = options.nodeWeights;

  Condensation condensation;
  if (options.condense) {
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

  qrn::DoubleProperty values(work);
  result.outcome = runMetric(algorithm, *work, values);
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
  const qrn::node start = options.pathFrom ? qrn::node(result.stepOf[options.pathFrom->id])
                                           : heaviestNode(*work, total);
  auto stepMembers = [&](qrn::node step) {
    if (!options.condense)
      return std::vector<qrn::node>{step};
    const NodeRange members = condensation.members(step);
    return std::vector<qrn::node>(members.begin(), members.end());
  };
  result.pathSteps.push_back(stepMembers(start));
  for (const qrn::edge e : heaviestPath(*work, *workDist, values, start)) {
    result.pathSteps.push_back(stepMembers(work->edgeTarget(e)));
    result.pathWeights.push_back(nodeWeights != nullptr ? edgeWeights[e.id]
                                                        : workDist->getEdgeValue(e));
  }
  result.pathTotal = total.getNodeValue(start);
  if (options.reverse) {
    std::reverse(result.pathSteps.begin(), result.pathSteps.end());
    std::reverse(result.pathWeights.begin(), result.pathWeights.end());
  }
  return result;
}

} // namespace qrun
