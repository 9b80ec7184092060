// What a run produced, as the writers take it: the document, its weights and values, the
// heaviest path and the schedule.
#ifndef QUARN_HOST_RESULTS_H
#define QUARN_HOST_RESULTS_H

#include <optional>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "GraphDocument.h"
#include "Schedule.h"

namespace qrun {

/// Above this many nodes an SVG drawing shows only the heaviest path and the nodes one edge
/// away from it: Graphviz takes minutes and gigabytes to lay out 10^5 nodes.
constexpr unsigned int DefaultSvgMaxNodes = 2000;

/// What a run produced, as the writers need it.
struct Results {
  const GraphDocument &document;
  const qrn::DoubleProperty &weights;  ///< "dist"
  const qrn::DoubleProperty &values;   ///< one per node
  std::string resultName;              ///< the result's attribute name in GraphML
  std::vector<qrn::edge> heaviestPath; ///< drawn bold in DOT and SVG
  qrn::node pathStart;                 ///< where that path starts; invalid for no nodes
  /// A critical-path schedule, by node id: then CSV and JSON are its table, and SVG its
  /// Gantt chart.
  const Schedule *schedule = nullptr;
  unsigned int svgMaxNodes = DefaultSvgMaxNodes; ///< the most nodes an SVG drawing shows
  /// Threads that format CSV and JSON rows (0: one per core); the output is the same.
  unsigned int threads = 0;
  /// Significant digits of the numbers of every output (ExactDigits: the shortest exact
  /// form); unset: each output's own, exact in the tables and GraphML, DrawingDigits in
  /// drawings.
  std::optional<int> digits = std::nullopt;
  /// The Gantt chart leaves out the steps without duration.
  bool hideMilestones = false;
  /// The unit of the schedule's times ("min", "h"): the Gantt chart's axis says it, and a
  /// trace scales by it (secondsPerUnit); empty: none named, a trace takes seconds.
  std::string timeUnit = std::string();
  /// The values are those of the heaviest paths ending at each node (--reverse).
  bool reverse = false;
  /// The edge attribute the weights were read from; empty when no attribute gave them.
  std::string weightName = std::string();
  /// The node attribute of the nodes' own weights (--node-weight); empty for none.
  std::string nodeWeightName = std::string();
  /// With condense: each node's group by node id (the groups numbered from 0, a node off
  /// every cycle a group of its own), so that a drawing shows each group as one node;
  /// empty: every node is drawn as itself.
  std::vector<unsigned int> groupOf = {};
};

} // namespace qrun

#endif // QUARN_HOST_RESULTS_H
