// The critical-path schedule from two runs of a metric: on the reversed graph and on the graph.
#include "Schedule.h"

#include <cmath>
#include <memory>

#include <quarn/ForEach.h>

#include "GraphCopy.h"
#include "NodeWeights.h"
#include "Weights.h"

namespace qrun {

namespace {

/// The metric's values on a copy of graph whose edge e = (a, b) weighs lag(e) + the
/// duration of the node it enters on the copy: b as is, a when reversed.
bool tailValues(const qrn::Graph &graph, const qrn::DoubleProperty &lags,
                const qrn::DoubleProperty &durations, bool reversed, const MetricRun &run,
                qrn::DoubleProperty &values, std::string &message) {
  std::unique_ptr<qrn::Graph> copy =
      reversed ? reversedGraph(graph, &lags) : copiedGraph(graph, &lags);
  qrn::DoubleProperty *dist = attachedWeights(*copy);
  prepareNodeWeightedDist(*copy, *dist, durations, *dist);
  return run(*copy, values, message);
}

bool badDuration(double d) {
  return !(std::isfinite(d) && d >= 0);
}

bool badLag(double lag) {
  return !std::isfinite(lag);
}

} // namespace

ScheduleProblem findScheduleProblem(const qrn::Graph &graph, const qrn::DoubleProperty &lags,
                                    const qrn::DoubleProperty *durations) {
  ScheduleProblem problem;
  if (durations != nullptr) {
    qrn::node n;
    forEach (n, graph.allNodes()) {
      const double d = durations->getNodeValue(n);
      if (!badDuration(d))
        continue;
      if (problem.badDurations++ == 0 || n.id < problem.node.id) {
        problem.kind = ScheduleProblem::Kind::Duration;
        problem.node = n;
        problem.value = d;
      }
    }
  }
  qrn::edge e;
  forEach (e, graph.allEdges()) {
    const double lag = lags.getEdgeValue(e);
    if (!badLag(lag))
      continue;
    const bool first = problem.badLags++ == 0 && problem.badDurations == 0;
    if (first || (problem.kind == ScheduleProblem::Kind::Lag && e.id < problem.edge.id)) {
      problem.kind = ScheduleProblem::Kind::Lag;
      problem.edge = e;
      problem.value = lag;
    }
  }
  if (problem.kind == ScheduleProblem::Kind::Lag) {
    problem.source = graph.edgeSource(problem.edge);
    problem.target = graph.edgeTarget(problem.edge);
  }
  return problem;
}

bool computeSchedule(const qrn::Graph &graph, const qrn::DoubleProperty &lags,
                     const qrn::DoubleProperty *durations, const MetricRun &run, Schedule &schedule,
                     std::string &message) {
  // Steps without durations take 0; a property of the caller's graph stands in for none.
  qrn::DoubleProperty zero(const_cast<qrn::Graph *>(&graph));
  const qrn::DoubleProperty &duration = durations != nullptr ? *durations : zero;

  // On the reversed graph the metric gives every step the heaviest chain of durations and
  // lags before it: its earliest start. On the graph itself, the heaviest chain after its
  // finish, which the total duration less it makes the latest finish.
  qrn::DoubleProperty before(const_cast<qrn::Graph *>(&graph));
  qrn::DoubleProperty after(const_cast<qrn::Graph *>(&graph));
  if (!tailValues(graph, lags, duration, true, run, before, message) ||
      !tailValues(graph, lags, duration, false, run, after, message))
    return false;

  const std::size_t bound = graph.numberOfNodes();
  const double nan = std::nan("");
  Schedule result;
  result.duration.assign(bound, nan);
  result.earliestStart.assign(bound, nan);
  result.earliestFinish.assign(bound, nan);
  result.latestStart.assign(bound, nan);
  result.latestFinish.assign(bound, nan);
  result.slack.assign(bound, nan);
  result.critical.assign(bound, false);
  bool anyFinish = false;
  qrn::node n;
  forEach (n, graph.allNodes()) {
    const double d = duration.getNodeValue(n);
    const double start = before.getNodeValue(n);
    result.duration[n.id] = d;
    result.earliestStart[n.id] = start;
    result.earliestFinish[n.id] = start + d;
    // std::isnan rather than a comparison: a NaN finish takes no part in the maximum.
    if (!std::isnan(start + d) && (!anyFinish || start + d > result.totalDuration)) {
      result.totalDuration = start + d;
      anyFinish = true;
    }
  }
  const double total = result.totalDuration;
  const double tolerance = criticalTolerance * std::fabs(total);
  forEach (n, graph.allNodes()) {
    const double d = result.duration[n.id];
    double finish = total - after.getNodeValue(n);
    double start = finish - d;
    double slack = start - result.earliestStart[n.id];
    const bool critical = std::fabs(slack) <= tolerance;
    if (critical) {
      start = result.earliestStart[n.id];
      finish = result.earliestFinish[n.id];
      slack = 0;
    }
    result.latestFinish[n.id] = finish;
    result.latestStart[n.id] = start;
    result.slack[n.id] = slack;
    result.critical[n.id] = critical;
  }
  schedule = std::move(result);
  return true;
}

} // namespace qrun
