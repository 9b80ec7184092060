// A metric run with the model around it, on a graph a host built.
#include "ModelRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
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
#include "Plugins.h"
#include "Suggest.h"
#include "Text.h"
#include "WalkOrder.h"
#include "Weights.h"

namespace qrun {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// What a refusal tells of the graph's cycles, in the graph's own direction. The cycle is
/// the one cycleGroupsReport shows first, so that every host names the same.
void describeCycles(const qrn::Graph &graph, ModelResult &result) {
  if (result.outcome.status != MetricOutcome::Status::Refused)
    return;
  result.cycle = qrn::AcyclicTest::findCycle(&graph);
  if (result.cycle.empty())
    return;
  result.cycleGroups = findCycleGroups(graph);
  std::vector<std::vector<qrn::node>> shown = sampleCycles(graph, result.cycleGroups, 1);
  if (!shown.empty() && !shown.front().empty())
    result.cycle = std::move(shown.front());
}

/// The problem by node ids, for a host that does not word it with names of its own.
std::string problemText(const ScheduleProblem &problem) {
  const std::string value = std::isnan(problem.value) ? "NaN" : formatNumber(problem.value);
  if (problem.kind == ScheduleProblem::Kind::Duration)
    return "node " + std::to_string(problem.node.id) + " has the duration " + value +
           ", and a duration is a finite number of 0 or more";
  if (problem.kind == ScheduleProblem::Kind::Direction)
    return "the links of a task table say which way they go: it is not scheduled reversed";
  if (problem.kind == ScheduleProblem::Kind::Link)
    return "the link " + std::to_string(problem.source.id) + " -> " +
           std::to_string(problem.target.id) + " is " + linkTypeName(problem.link) +
           ", and workers and condensing take finish-to-start links only";
  return "the edge " + std::to_string(problem.source.id) + " -> " +
         std::to_string(problem.target.id) + " has the lag " + value +
         ", and a lag is a finite number";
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
    // In quarn-run's words, which tell its own unknown names the same way.
    std::vector<std::string> names;
    for (const qrn::PluginInfo &info : qrn::PluginLister::availablePlugins())
      names.push_back(info.name);
    const std::string near = closestName(algorithm, names);
    outcome.message = "no plug-in named '" + algorithm + "'" +
                      (near.empty() ? "; the plug-ins are: "
                                    : "; did you mean " + near + "? The plug-ins are: ") +
                      pluginNames();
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

namespace {

/// One runModel, stage by stage: prepare the weights (condense, reverse, add the node
/// weights), order for the walk, run the plug-in, map its values back, the heaviest path.
/// Each graph the run makes is freed as soon as the next stage has replaced it.
class ModelRunner {
public:
  ModelRunner(const std::string &algorithm, qrn::Graph &graph, const ModelRunOptions &options)
      : algorithm(algorithm), graph(graph), options(options), work(&graph) {
    weights = options.weights != nullptr ? options.weights : attachedWeights(graph);
    if (weights == nullptr)
      throw std::invalid_argument("the graph carries no numeric \"" + std::string(WeightProperty) +
                                  "\"");
  }
  ModelRunner(const ModelRunner &) = delete;
  ModelRunner &operator=(const ModelRunner &) = delete;
  /// Whatever stops the run early, the caller's graph gets its edges back.
  ~ModelRunner() {
    if (!handedOver)
      return;
    try {
      giveBackTheGraph();
    } catch (...) {
      // No memory to rebuild the edges: the graph stays without them, which the caller's
      // error already accounts for.
    }
  }

  ModelResult run() {
    if (options.schedule) {
      // Read off the graph given, before condense sums the durations of a group.
      result.scheduleProblem = findScheduleProblem(graph, *weights, options.nodeWeights);
      if (!result.scheduleProblem && options.linkTypes != nullptr) {
        if (options.reverse)
          result.scheduleProblem.kind = ScheduleProblem::Kind::Direction;
        else if (options.workers != 0 || options.condense)
          result.scheduleProblem = findOtherLink(graph, *options.linkTypes);
      }
      if (result.scheduleProblem) {
        result.outcome.status = MetricOutcome::Status::Unfit;
        result.outcome.message = problemText(result.scheduleProblem);
        return std::move(result);
      }
    } else {
      countNaN();
    }
    prepareWeights();
    if (options.schedule) {
      computeTheSchedule();
      return finished();
    }
    order();
    if (!runPlugin()) {
      if (handedOver)
        giveBackTheGraph();
      describeCycles(graph, result);
      return finished();
    }
    // The totals by the run's own node ids first, in one pass over the plug-in's values,
    // which are then read only along the path; then the copy is freed (the caller's graph
    // given back its edges) and with it those values.
    collectTotals();
    if (options.path && workNodes != 0)
      findPath();
    pluginValues.reset();
    if (ordered) {
      if (handedOver && options.giveBackEdges)
        giveBackTheGraph();
      handedOver = false;
      ordered.graph.reset();
      ordered.dist = nullptr;
      plugin = nullptr;
    }
    mapBack();
    return finished();
  }

private:
  void enter(const std::string &phase) const {
    if (options.onPhase)
      options.onPhase(phase);
  }

  /// The weights that are NaN, on the graph given (a root graph: its ids run from 0 with no
  /// gap): the metric leaves their sums out.
  void countNaN() {
    const unsigned int edges = graph.numberOfEdges(), nodes = graph.numberOfNodes();
    for (unsigned int id = 0; id < edges; ++id)
      result.nanEdges += std::isnan(weights->getEdgeValue(qrn::edge(id))) ? 1 : 0;
    if (options.nodeWeights == nullptr)
      return;
    for (unsigned int id = 0; id < nodes; ++id)
      result.nanNodes += std::isnan(options.nodeWeights->getNodeValue(qrn::node(id))) ? 1 : 0;
  }

  /// The weights the plug-in is to read: the condensation's with condense, and with node
  /// weights each edge's weight plus that of the node it enters (on the reversed graph, its
  /// source). The caller's graph and weights are left alone; no copy of a graph yet.
  void prepareWeights() {
    const qrn::DoubleProperty *nodeWeights = options.nodeWeights;
    if (options.condense) {
      enter("condensing the cycles");
      CycleGroups cycles = findCycleGroups(graph);
      // Without cycles every node is its own component, numbered as it is (findCycleGroups):
      // the condensation would be the graph over again, a second copy of its edges.
      condensing = !cycles.groups.empty();
      if (condensing)
        condensation = condense(graph, cycles, *weights, options.nodeWeights);
    }
    if (condensing) {
      result.mergedGroups = condensation.mergedGroups;
      result.stepOf = condensation.nodeOf;
      work = condensation.graph.get();
      weights = condensation.dist;
      nodeWeights = condensation.nodeWeights;
    }
    workNodes = work->numberOfNodes();
    if (options.schedule || nodeWeights == nullptr)
      return; // the schedule adds the node weights on copies of its own
    ownWeights.resize(workNodes);
    for (unsigned int id = 0; id < workNodes; ++id)
      ownWeights[id] = nodeWeights->getNodeValue(qrn::node(id));
    // The path shows the edges' own weights, which adding the node weights overwrites.
    if (options.path) {
      edgeWeights.resize(work->numberOfEdges());
      qrn::edge e;
      forEach (e, work->allEdges())
        edgeWeights[e.id] = weights->getEdgeValue(e);
    }
    // Each edge pays for the node it enters: its target, or on the reversed graph its
    // source. A condensation's weights are the run's own; the caller's are left alone.
    qrn::DoubleProperty *prepared = condensation.dist;
    if (!condensing) {
      preparedWeights = std::make_unique<qrn::DoubleProperty>(work);
      prepared = preparedWeights.get();
    }
    qrn::edge e;
    forEach (e, work->allEdges()) {
      const qrn::node entered = options.reverse ? work->edgeSource(e) : work->edgeTarget(e);
      prepared->setEdgeValue(e, weights->getEdgeValue(e) + ownWeights[entered.id]);
    }
    weights = prepared;
  }

  /// The result, with each node its own step unless condensed: made last, it is not
  /// alive beside the copies the run makes.
  ModelResult finished() {
    if (!condensing) {
      result.stepOf.resize(graph.numberOfNodes());
      std::iota(result.stepOf.begin(), result.stepOf.end(), 0u);
    }
    return std::move(result);
  }

  void computeTheSchedule() {
    enter("computing the schedule with " + displayText(algorithm));
    const MetricRun run = [&](qrn::Graph &g, qrn::DoubleProperty &values, std::string &message) {
      result.outcome = runMetric(algorithm, g, values);
      message = result.outcome.message;
      return result.outcome.status == MetricOutcome::Status::Done;
    };
    std::string message;
    const qrn::DoubleProperty *durations =
        condensing ? condensation.nodeWeights : options.nodeWeights;
    // With reverse an edge leads from a step to what it needs: the schedule is that of the
    // reversed graph, read off the graph as it is (the node ids are the same, and the
    // durations are read by id). A task table refuses reverse.
    // Links of other types than finish-to-start are modelled on a graph of events; the
    // options that take finish-to-start links only have been refused with them.
    const bool linked =
        options.linkTypes != nullptr &&
        findOtherLink(*work, *options.linkTypes).kind != ScheduleProblem::Kind::None;
    if (linked ? !computeLinkedSchedule(*work, *weights, durations, *options.linkTypes, run,
                                        result.schedule, message)
               : !computeSchedule(*work, *weights, durations, run, result.schedule, message,
                                  options.reverse)) {
      describeCycles(graph, result);
      return;
    }
    if (options.workers != 0)
      listSchedule(*work, *weights, options.workers, result.schedule, options.reverse);
  }

  /// From walkOrderFromEdges edges on, the copy numbered for the plug-in's walk (of the
  /// reversed graph with reverse, read off the run's graph as it is), which then replaces
  /// the run's graph; none for a cyclic graph, which the plug-in refuses.
  void order() {
    const std::string running = "running " + displayText(algorithm);
    if (work->numberOfEdges() < options.walkOrderFromEdges) {
      enter(running);
      return;
    }
    enter("preparing the graph");
    if (work == &graph) {
      // The caller's graph lends the copy its edges, and its weights their values, while
      // the plug-in runs: the two are never in memory together. Weights of the run's own
      // (with the node weights) are freed below instead.
      releasedWeights =
          weights == preparedWeights.get() ? nullptr : const_cast<qrn::DoubleProperty *>(weights);
      // The original edges are kept for giving them back, and for the edges' own weights
      // on the path; else the path's edges are not mapped back (nothing reads them).
      const bool keepOriginals = options.giveBackEdges || !edgeWeights.empty();
      ordered = walkOrderedMove(graph, *const_cast<qrn::DoubleProperty *>(weights),
                                releasedWeights != nullptr, options.threads, options.reverse,
                                keepOriginals);
      pathEdgesMapped = keepOriginals;
      handedOver = static_cast<bool>(ordered);
    } else {
      // The path finds its few edges in the run's graph again, unless that is the
      // condensation, which is freed below.
      ordered = walkOrderedCopy(*work, *weights, options.threads, options.reverse,
                                options.path && condensing);
    }
    enter(running);
    if (!ordered)
      return;
    // What the later stages read of the run's graph is in the copy or kept above.
    weights = ordered.dist;
    work = nullptr;
    preparedWeights.reset();
    freeCondensedGraph();
  }

  /// The plug-in on the ordered copy, else on the run's graph when the weights attached to
  /// it are the ones to read, else on a copy (reversed with reverse) that has them.
  bool runPlugin() {
    if (!ordered) {
      if (options.reverse || attachedWeights(*work) != weights) {
        copy = options.reverse ? reversedGraph(*work, weights) : copiedGraph(*work, weights);
        work = copy.get();
        weights = attachedWeights(*copy);
        preparedWeights.reset();
        freeCondensedGraph();
      }
    }
    plugin = ordered ? ordered.graph.get() : work;
    pluginValues = std::make_unique<qrn::DoubleProperty>(plugin);
    result.outcome = runMetric(algorithm, *plugin, *pluginValues);
    return result.outcome.status == MetricOutcome::Status::Done;
  }

  qrn::node pluginNode(unsigned int workId) const {
    // By idOf, which outlives the copy.
    return ordered.idOf.empty() ? qrn::node(workId) : ordered.nodeOf(qrn::node(workId));
  }

  /// The value of each node of the run's own graph, its node weight included: with node
  /// weights each node's own weight is added to what the metric gave.
  void collectTotals() {
    // Without condensing the run's nodes are the caller's: the totals are the values.
    std::vector<double> &byStep = condensing ? condensedTotal : result.values;
    byStep.resize(workNodes);
    for (unsigned int id = 0; id < workNodes; ++id) {
      const double value = pluginValues->getNodeValue(pluginNode(id));
      byStep[id] = ownWeights.empty() ? value : value + ownWeights[id]; // keeps a -0 as it is
    }
  }

  /// Every node's value, by node id of the caller's graph.
  void mapBack() {
    if (!condensing)
      return;
    result.values.resize(graph.numberOfNodes());
    for (std::size_t id = 0; id < result.values.size(); ++id)
      result.values[id] = condensedTotal[result.stepOf[id]];
  }

  /// The value of a node of the run's own graph, its node weight included (collectTotals).
  double total(unsigned int step) const {
    return condensing ? condensedTotal[step] : result.values[step];
  }

  /// The node with the largest total, the first among equals, NaN left out (heaviestNode).
  unsigned int heaviestStep() const {
    unsigned int best = 0;
    bool found = false;
    for (unsigned int id = 0; id < workNodes; ++id)
      if (!std::isnan(total(id)) && (!found || total(id) > total(best))) {
        best = id;
        found = true;
      }
    return best;
  }

  /// Read off the metric's values and the weights it read, where the sums are exact, on the
  /// graph it ran on, whose edges of each node keep their order.
  void findPath() {
    enter("finding the heaviest path");
    const unsigned int start = !options.pathFrom ? heaviestStep()
                               : condensing      ? result.stepOf[options.pathFrom->id]
                                                 : options.pathFrom->id;
    addStep(start);
    const std::vector<qrn::edge> path =
        heaviestPath(*plugin, *weights, *pluginValues, pluginNode(start));
    std::vector<unsigned int> original;
    // The copy's nodes on the path, by the run's graph's ids: found in one pass over the
    // numbering rather than its inverse kept for every node.
    std::unordered_map<unsigned int, unsigned int> workNodeOf;
    if (ordered) {
      if (pathEdgesMapped)
        original = originalEdges(graph, ordered, path, options.reverse);
      for (const qrn::edge e : path)
        workNodeOf.emplace(plugin->edgeTarget(e).id, 0);
      for (unsigned int id = 0; id < workNodes; ++id)
        if (auto found = workNodeOf.find(ordered.idOf[id]); found != workNodeOf.end())
          found->second = id;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
      const qrn::edge e = path[i];
      const unsigned int target = plugin->edgeTarget(e).id;
      addStep(ordered ? workNodeOf.at(target) : target);
      if (!pathEdgesMapped) {
        result.pathWeights.push_back(weights->getEdgeValue(e));
        continue;
      }
      const unsigned int edge = ordered ? original[i] : e.id;
      result.pathWeights.push_back(edgeWeights.empty() ? weights->getEdgeValue(e)
                                                       : edgeWeights[edge]);
      result.pathEdges.push_back(condensing ? condensation.originalEdge[edge] : qrn::edge(edge));
    }
    result.pathTotal = total(start);
    if (options.reverse) {
      std::reverse(result.pathSteps.begin(), result.pathSteps.end());
      std::reverse(result.pathWeights.begin(), result.pathWeights.end());
      std::reverse(result.pathStepGroups.begin(), result.pathStepGroups.end());
      std::reverse(result.pathNodeWeights.begin(), result.pathNodeWeights.end());
      std::reverse(result.pathEdges.begin(), result.pathEdges.end());
    }
  }

  void addStep(unsigned int step) {
    if (condensing) {
      const NodeRange members = condensation.members(qrn::node(step));
      result.pathSteps.emplace_back(members.begin(), members.end());
    } else {
      result.pathSteps.push_back({qrn::node(step)});
    }
    result.pathStepGroups.push_back(condensing && condensation.isGroup(qrn::node(step)));
    if (!ownWeights.empty())
      result.pathNodeWeights.push_back(ownWeights[step]);
  }

  /// The caller's graph and weights as they were before walkOrderedMove.
  void giveBackTheGraph() {
    handedOver = false;
    giveBack(graph, releasedWeights, ordered, options.threads, options.reverse);
  }

  /// The condensed graph once a copy has replaced it; its node map and members stay.
  void freeCondensedGraph() {
    condensation.dist = nullptr;
    condensation.nodeWeights = nullptr;
    condensation.graph.reset();
  }

  const std::string &algorithm;
  qrn::Graph &graph;
  const ModelRunOptions &options;
  ModelResult result;
  /// The graph the current stage works on, its node count, and the weights it reads.
  qrn::Graph *work;
  unsigned int workNodes = 0;
  const qrn::DoubleProperty *weights = nullptr;
  Condensation condensation;
  /// With condense, on a graph that has cycles: the run is on the condensation.
  bool condensing = false;
  /// The weights with the node weights added, on the caller's graph.
  std::unique_ptr<qrn::DoubleProperty> preparedWeights;
  std::unique_ptr<qrn::Graph> copy; ///< reversed, or with the weights attached
  WalkOrderedGraph ordered;
  /// Whether ordered holds the caller's graph's edges (walkOrderedMove), and the weights
  /// whose values it holds too.
  bool handedOver = false;
  /// False when the path's edges cannot be mapped back to the caller's graph, whose edges
  /// the copy keeps (giveBackEdges).
  bool pathEdgesMapped = true;
  qrn::DoubleProperty *releasedWeights = nullptr;
  /// By node id of the run's own graph: the node weights, and with condense the values
  /// with them (else those are result.values).
  std::vector<double> ownWeights, condensedTotal;
  /// By edge id of the run's own graph, with node weights: the edges' own weights.
  std::vector<double> edgeWeights;
  qrn::Graph *plugin = nullptr; ///< the graph the plug-in ran on
  std::unique_ptr<qrn::DoubleProperty> pluginValues;
};

} // namespace

ModelResult runModel(const std::string &algorithm, qrn::Graph &graph,
                     const ModelRunOptions &options) {
  return ModelRunner(algorithm, graph, options).run();
}

} // namespace qrun
