// A metric run with the model around it: node weights, the reversed graph, cycle groups
// condensed, the heaviest path and the critical-path schedule, on a graph a host built.
#ifndef QUARN_HOST_MODELRUN_H
#define QUARN_HOST_MODELRUN_H

#include <optional>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "Job.h"
#include "Schedule.h"

namespace qrun {

struct ModelRunOptions {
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
  /// the values; reverse is then ignored.
  bool schedule = false;
};

struct ModelResult {
  MetricOutcome outcome;
  /// Every node's value, by node id of the graph given.
  std::vector<double> values;
  /// After a refusal of a cyclic graph: one cycle in path order, and every group of nodes
  /// on cycles (findCycleGroups).
  std::vector<qrn::node> cycle;
  std::vector<std::vector<qrn::node>> cycleGroups;
  /// The heaviest path in the graph's own direction (with reverse it ends at the start
  /// node): each step the nodes it stands for, one unless it is a condensed group; the
  /// weights of the edges between the steps; and the path's total, the start's value.
  std::vector<std::vector<qrn::node>> pathSteps;
  std::vector<double> pathWeights;
  double pathTotal = 0;
  /// The schedule by step; stepOf gives each node's step (itself unless condensed).
  Schedule schedule;
  std::vector<unsigned int> stepOf;
  /// How many groups of nodes on cycles condense merged.
  std::size_t mergedGroups = 0;
};

/// Runs algorithm on graph, a root graph whose "dist" holds the edge weights, as options
/// say; graph and its properties are left as they are. A graph with node weights or
/// reversed or condensed is a copy the metric runs on.
ModelResult runModel(const std::string &algorithm, qrn::Graph &graph,
                     const ModelRunOptions &options);

} // namespace qrun

#endif // QUARN_HOST_MODELRUN_H
