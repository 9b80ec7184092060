// The critical-path schedule from two runs of a metric: on the reversed graph and on the graph.
#include "Schedule.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <utility>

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

/// A schedule of that many steps, every time unknown (NaN) and no step critical yet.
Schedule unknownTimes(std::size_t steps) {
  const double nan = std::nan("");
  Schedule result;
  result.duration.assign(steps, nan);
  result.earliestStart.assign(steps, nan);
  result.earliestFinish.assign(steps, nan);
  result.latestStart.assign(steps, nan);
  result.latestFinish.assign(steps, nan);
  result.slack.assign(steps, nan);
  result.critical.assign(steps, false);
  result.remaining.assign(steps, nan);
  return result;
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
                     std::string &message, bool reversed) {
  // Steps without durations take 0; a property of the caller's graph stands in for none.
  qrn::DoubleProperty zero(const_cast<qrn::Graph *>(&graph));
  const qrn::DoubleProperty &duration = durations != nullptr ? *durations : zero;

  // On the reversed graph the metric gives every step the heaviest chain of durations and
  // lags before it: its earliest start. On the graph itself, the heaviest chain after its
  // finish, which the total duration less it makes the latest finish. (The graph reversed
  // turned around is graph, with the same ids.)
  qrn::DoubleProperty before(const_cast<qrn::Graph *>(&graph));
  qrn::DoubleProperty after(const_cast<qrn::Graph *>(&graph));
  if (!tailValues(graph, lags, duration, !reversed, run, before, message) ||
      !tailValues(graph, lags, duration, reversed, run, after, message))
    return false;

  const std::size_t bound = graph.numberOfNodes();
  Schedule result = unknownTimes(bound);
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
    result.remaining[n.id] = d + after.getNodeValue(n);
  }
  schedule = std::move(result);
  return true;
}

const char *linkTypeName(LinkType type) {
  switch (type) {
  case LinkType::FinishToStart:
    return "FS";
  case LinkType::StartToStart:
    return "SS";
  case LinkType::FinishToFinish:
    return "FF";
  case LinkType::StartToFinish:
    return "SF";
  }
  return "";
}

ScheduleProblem findOtherLink(const qrn::Graph &graph, const std::vector<LinkType> &links) {
  ScheduleProblem problem;
  for (std::size_t id = 0; id < links.size(); ++id) {
    if (links[id] == LinkType::FinishToStart)
      continue;
    problem.kind = ScheduleProblem::Kind::Link;
    problem.edge = qrn::edge(static_cast<unsigned int>(id));
    problem.source = graph.edgeSource(problem.edge);
    problem.target = graph.edgeTarget(problem.edge);
    problem.link = links[id];
    break;
  }
  return problem;
}

bool computeLinkedSchedule(const qrn::Graph &graph, const qrn::DoubleProperty &lags,
                           const qrn::DoubleProperty *durations, const std::vector<LinkType> &links,
                           const MetricRun &run, Schedule &schedule, std::string &message) {
  // Task i is the events 2i (its start) and 2i + 1 (its finish); the events take no time,
  // the edges carry it all.
  const unsigned int tasks = graph.numberOfNodes();
  const auto duration = [durations](qrn::node n) {
    return durations != nullptr ? durations->getNodeValue(n) : 0.0;
  };
  std::unique_ptr<qrn::Graph> events(qrn::newGraph());
  for (unsigned int i = 0; i < 2 * tasks; ++i)
    events->addNode();
  qrn::DoubleProperty weights(events.get());
  for (unsigned int i = 0; i < tasks; ++i)
    weights.setEdgeValue(events->addEdge(qrn::node(2 * i), qrn::node(2 * i + 1)),
                         duration(qrn::node(i)));
  qrn::edge e;
  forEach (e, graph.allEdges()) {
    const qrn::node a = graph.edgeSource(e), b = graph.edgeTarget(e);
    const LinkType type = e.id < links.size() ? links[e.id] : LinkType::FinishToStart;
    const bool fromStart = type == LinkType::StartToStart || type == LinkType::StartToFinish;
    const bool toFinish = type == LinkType::FinishToFinish || type == LinkType::StartToFinish;
    weights.setEdgeValue(
        events->addEdge(qrn::node(2 * a.id + (fromStart ? 0 : 1)), qrn::node(2 * b.id)),
        lags.getEdgeValue(e) - (toFinish ? duration(b) : 0.0));
  }
  Schedule times;
  if (!computeSchedule(*events, weights, nullptr, run, times, message))
    return false;

  Schedule result = unknownTimes(tasks);
  result.totalDuration = times.totalDuration;
  qrn::node n;
  forEach (n, graph.allNodes()) {
    const unsigned int start = 2 * n.id;
    const double d = duration(n);
    result.duration[n.id] = d;
    result.earliestStart[n.id] = times.earliestStart[start];
    result.earliestFinish[n.id] = times.earliestStart[start] + d;
    // Durations are fixed: a task that must start by then finishes its duration later, even
    // where its finish alone could wait longer.
    result.latestStart[n.id] = times.latestStart[start];
    result.latestFinish[n.id] = times.latestStart[start] + d;
    result.slack[n.id] = times.slack[start];
    result.critical[n.id] = times.critical[start];
    result.remaining[n.id] = times.remaining[start];
  }
  schedule = std::move(result);
  return true;
}

void listSchedule(const qrn::Graph &graph, const qrn::DoubleProperty &lags, unsigned int workers,
                  Schedule &schedule, bool reversed) {
  const auto to = [&graph, reversed](qrn::edge e) {
    return reversed ? graph.edgeSource(e) : graph.edgeTarget(e);
  };
  const std::size_t bound = graph.numberOfNodes();
  const std::vector<double> &duration = schedule.duration;
  const std::vector<double> &priority = schedule.remaining;
  std::vector<unsigned int> waitingFor(bound, 0);
  std::vector<double> release(bound, 0);
  qrn::edge e;
  forEach (e, graph.allEdges())
    ++waitingFor[to(e).id];

  using Timed = std::pair<double, unsigned int>; // a time and a node id or a worker
  using Earliest = std::priority_queue<Timed, std::vector<Timed>, std::greater<Timed>>;
  Earliest pending; // every step before it has started: by release
  Earliest running; // by finish, then worker
  std::priority_queue<unsigned int, std::vector<unsigned int>, std::greater<unsigned int>> free;
  for (unsigned int w = 1; w <= workers; ++w)
    free.push(w);
  // The longest remaining chain first, then the lower id.
  const auto later = [&priority](unsigned int a, unsigned int b) {
    return priority[a] != priority[b] ? priority[a] < priority[b] : a > b;
  };
  std::priority_queue<unsigned int, std::vector<unsigned int>, decltype(later)> ready(later);

  schedule.workers = workers;
  schedule.workerStart.assign(bound, std::nan(""));
  schedule.workerFinish.assign(bound, std::nan(""));
  schedule.worker.assign(bound, 0);
  schedule.makespan = 0;
  qrn::node n;
  forEach (n, graph.allNodes())
    if (waitingFor[n.id] == 0)
      pending.push({0.0, n.id});

  double now = 0;
  std::size_t started = 0;
  while (started < bound || !running.empty()) {
    // What finishes by now frees its worker and tells the steps after it when they are due.
    while (!running.empty() && running.top().first <= now) {
      const unsigned int w = running.top().second;
      running.pop();
      free.push(w);
    }
    while (!pending.empty() && pending.top().first <= now) {
      ready.push(pending.top().second);
      pending.pop();
    }
    if (!ready.empty() && !free.empty()) {
      const unsigned int step = ready.top();
      ready.pop();
      const unsigned int w = free.top();
      free.pop();
      const double finish = now + duration[step];
      schedule.workerStart[step] = now;
      schedule.workerFinish[step] = finish;
      schedule.worker[step] = w;
      schedule.makespan = std::max(schedule.makespan, finish);
      running.push({finish, w});
      ++started;
      forEach (e, reversed ? graph.incomingEdges(qrn::node(step))
                           : graph.outgoingEdges(qrn::node(step))) {
        const unsigned int next = to(e).id;
        release[next] = std::max(release[next], finish + lags.getEdgeValue(e));
        if (--waitingFor[next] == 0)
          pending.push({std::max(release[next], now), next});
      }
      continue; // a step of duration 0 has finished already
    }
    double next = std::numeric_limits<double>::infinity();
    if (!running.empty())
      next = running.top().first;
    if (!pending.empty())
      next = std::min(next, pending.top().first);
    if (!(next > now) || std::isinf(next))
      break; // nothing left that can start: not reached on an acyclic graph
    now = next;
  }
}

} // namespace qrun
