// A metric run with the model around it: node weights, the reversed graph, cycle groups
// condensed, the heaviest path and the critical-path schedule, on a graph a host built.
#ifndef QUARN_HOST_MODELRUN_H
#define QUARN_HOST_MODELRUN_H

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "CycleGroups.h"
#include "Schedule.h"

namespace qrun {

/// The framework runs one plug-in at a time, and its registry is not safe for concurrent
/// loading: a host with threads holds this lock whenever it creates, runs or loads plug-ins.
std::mutex &pluginLock();

/// What became of a metric run.
struct MetricOutcome {
  enum class Status {
    Done,          ///< the values are every node's
    UnknownPlugin, ///< no plug-in of that name is registered
    NotMetric,     ///< the plug-in does not compute a number per node
    Refused,       ///< check() refused the graph; message is its message
    Failed,        ///< run() returned false
    Unfit          ///< not run: the schedule's durations or lags make no schedule
                   ///< (ModelResult::scheduleProblem); message says so by node ids
  };
  Status status = Status::Done;
  std::string message;
  /// With NotMetric: the plug-in's category, for a host that words the message itself.
  std::string category;
  /// Wall time of check() and of run(), for the benchmarks.
  double checkSeconds = 0, runSeconds = 0;
};

/// Creates the plug-in named algorithm for graph, checks and runs it, with its result in
/// values (a property of graph's that the caller owns). The plug-in reads the weights that
/// graph has attached (attachWeights). Takes pluginLock() for the whole run.
MetricOutcome runMetric(const std::string &algorithm, qrn::Graph &graph,
                        qrn::DoubleProperty &values);

/// From this many edges on, an acyclic graph is handed to the metric as a copy numbered for
/// its walk (WalkOrder.h). Below, the graph's arrays stay in the caches whatever the
/// numbering, and making the copy costs more than the walk saves.
constexpr unsigned int WalkOrderFromEdges = 1u << 18;

struct ModelRunOptions {
  /// The edge weights, an edge property of the graph run on; null: its attached weights
  /// (attachedWeights).
  const qrn::DoubleProperty *weights = nullptr;
  /// Each node's own weight, counted on every path through it; null: none.
  const qrn::DoubleProperty *nodeWeights = nullptr;
  /// Compute on the reversed graph: the heaviest path ending at each node.
  bool reverse = false;
  /// Merge each group of nodes on cycles into one node, whose value all its members get.
  bool condense = false;
  /// Find the heaviest path: from this node, or when none is given from the node with the
  /// largest value.
  bool path = false;
  std::optional<qrn::node> pathFrom;
  /// Compute the critical-path schedule (the node weights are the durations) instead of
  /// the values; with reverse, that of the reversed graph (an edge leads from a step to
  /// one it needs).
  bool schedule = false;
  /// With schedule and 1 or more: also the list schedule on this many workers
  /// (listSchedule).
  unsigned int workers = 0;
  /// With schedule, a task table's link types by edge id (GraphDocument::tasks), which
  /// computeLinkedSchedule models; null: every edge is finish-to-start. A task table refuses
  /// reverse, and workers and condense take finish-to-start links only (Unfit).
  const std::vector<LinkType> *linkTypes = nullptr;
  /// Threads for the work around the metric (the metric runs on the caller's own); 0: one
  /// per core.
  unsigned int threads = 0;
  /// From this many edges on, an acyclic graph is handed to the metric as a copy numbered
  /// for its walk (WalkOrderFromEdges); tests lower it.
  unsigned int walkOrderFromEdges = WalkOrderFromEdges;
  /// False when the caller reads neither graph's edges nor the weights' edge values after
  /// the run (it writes only the values and the path): the edges and weights that the
  /// walk-ordered copy took over are then freed with it, not given back, and graph is left
  /// without edges; the path's edges (pathEdges) are then not mapped back, and stay empty.
  bool giveBackEdges = true;
  /// Told what the run starts doing ("running Vessom"), so that a host can say what was
  /// under way when memory ran out. May be empty.
  std::function<void(const std::string &)> onPhase;
};

struct ModelResult {
  MetricOutcome outcome;
  /// Every node's value, by node id of the graph given.
  std::vector<double> values;
  /// After a refusal of a cyclic graph: one cycle in path order, the one cycleGroupsReport
  /// shows first, and the groups of nodes on cycles (findCycleGroups), which it words.
  std::vector<qrn::node> cycle;
  CycleGroups cycleGroups;
  /// The heaviest path in the graph's own direction (with reverse it ends at the start
  /// node): each step the nodes it stands for, one unless it is a condensed group; the
  /// weights of the edges between the steps; and the path's total, the start's value.
  std::vector<std::vector<qrn::node>> pathSteps;
  std::vector<double> pathWeights;
  double pathTotal = 0;
  /// By step: whether it is a condensed group of nodes on cycles (a self-loop's one node
  /// included), and, with node weights, its own weight (a group's: its members' sum).
  std::vector<bool> pathStepGroups;
  std::vector<double> pathNodeWeights;
  /// The path's edges, in path order, as edges of the graph given.
  std::vector<qrn::edge> pathEdges;
  /// The schedule by step; stepOf gives each node's step (itself unless condensed).
  Schedule schedule;
  std::vector<unsigned int> stepOf;
  /// How many groups of nodes on cycles condense merged.
  std::size_t mergedGroups = 0;
  /// How many edges of the graph given weigh NaN, and how many nodes with node weights:
  /// they take no part in any path, a host tells of them. Not counted for the schedule,
  /// which refuses them.
  std::size_t nanEdges = 0, nanNodes = 0;
  /// With Unfit: the first duration or lag of the graph given that makes no schedule.
  ScheduleProblem scheduleProblem;
};

/// Runs algorithm on graph, a root graph, with options.weights (else its attached weights)
/// as the edge weights, as options say; graph and its properties are left as they are.
///
/// In stages: prepare the weights (condense, add the node weights), order (the walk-ordered
/// copy), run the plug-in, map its values back, the heaviest path. Each graph the run makes
/// is freed as soon as the next stage has replaced it, so that besides graph these live:
/// - from walkOrderFromEdges edges on, acyclic: the walk-ordered copy, for the default and
///   for reverse alike (the copy reads the reversed graph off graph). graph lends it its
///   edges, and the weights (unless they are the run's own, with node weights) their edge
///   values: they are freed from graph as soon as the copy has them, and given back after
///   the run (giveBackEdges), by the copy's map of edges back, kept for that. With condense
///   on a graph with cycles, the condensation is there while the copy is made, then only
///   the copy. Node weights add an edge property on graph (the weights with them) until
///   the copy is made, and with the path the edges' own weights.
/// - fewer edges, or a cycle: the graph the plug-in runs on is graph itself, or one copy of
///   it (reversed; with the node weights added; or when graph's attached weights are not
///   the ones to read), or the condensation, or a copy of the condensation.
/// - schedule: the condensation (on a graph with cycles), and the two copies computeSchedule
///   runs on, one at a time, made from graph (or the condensation) for reverse as well.
/// A refusal's cycles are read off graph. A schedule whose durations or lags make none
/// (findScheduleProblem) is not computed: the outcome is Unfit.
ModelResult runModel(const std::string &algorithm, qrn::Graph &graph,
                     const ModelRunOptions &options);

} // namespace qrun

#endif // QUARN_HOST_MODELRUN_H
