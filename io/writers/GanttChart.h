// A schedule drawn as a Gantt chart in SVG.
#ifndef QUARN_RUN_GANTTCHART_H
#define QUARN_RUN_GANTTCHART_H

#include <functional>
#include <string>

#include <quarn/Graph.h>

#include "ScheduleTable.h"
#include "Text.h"

namespace qrun {

struct GanttOptions {
  /// The chart's heading; the total duration follows it.
  std::string title = "schedule";
  /// The unit of the times, shown on the axis ("min", "s"); empty: the input's numbers as
  /// they are.
  std::string unit;
  /// Significant digits of the times written out (ExactDigits: the shortest exact form).
  int digits = DrawingDigits;
  /// Leave out the steps that take no time (sources, phony targets), drawn as diamonds.
  bool hideMilestones = false;
};

/// Appends an SVG document to out: one row per node of graph, earliest start first, with a
/// bar from its earliest start to its earliest finish (a diamond for a step without
/// duration), its slack as a thin extension up to its latest finish, critical steps
/// highlighted and linked by arrows, and a time axis with grid lines. The label column is as
/// wide as its widest label in DejaVu Sans, up to a bound past which names are shortened in
/// the middle and given whole in the tooltip. With workers (listSchedule) it is one lane per
/// worker that takes a step instead ("worker 1", ...): each step a bar from its start to its
/// finish on its worker (a diamond without duration), named inside where the name fits,
/// critical steps highlighted, the whole name, times and worker in the tooltip; the members of
/// a condensed group are one bar. Names may hold any bytes: they are made well-formed XML
/// text.
void appendGanttSvg(std::string &out, const qrn::Graph &graph, const Schedule &schedule,
                    const std::function<std::string(qrn::node)> &name,
                    const GanttOptions &options = {});

} // namespace qrun

#endif // QUARN_RUN_GANTTCHART_H
