// The critical-path schedule of a graph of steps, from two runs of a metric plug-in.
#ifndef QUARN_HOST_SCHEDULE_H
#define QUARN_HOST_SCHEDULE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "GraphDocument.h"

namespace qrun {

/// Start and finish times of every step, by node id; a step starts once every step before
/// it has finished and the lag of the edge between them has passed, and not before 0.
struct Schedule {
  std::vector<double> duration;
  std::vector<double> earliestStart, earliestFinish;
  /// The latest times that keep the total duration; those of a critical step are its
  /// earliest ones.
  std::vector<double> latestStart, latestFinish;
  /// latestStart - earliestStart, 0 for a critical step.
  std::vector<double> slack;
  std::vector<bool> critical;
  /// The last earliest finish, 0 for a graph without nodes: the project ends then.
  double totalDuration = 0;
  /// The heaviest chain from a step's start to the end of the project, its own duration
  /// included (its duration plus the metric's value on the graph): the priority of
  /// listSchedule.
  std::vector<double> remaining;

  /// With listSchedule: how many workers (0: none, and the columns below are empty), each
  /// step's start and finish on them and its worker (from 1), and the last finish.
  unsigned int workers = 0;
  std::vector<double> workerStart, workerFinish;
  std::vector<unsigned int> worker;
  double makespan = 0;
};

/// Runs the metric on graph, which has its edge weights attached (attachWeights), and
/// writes every node's value into values: value(n) = max(0, max over out-edges e = (n, t)
/// of dist(e) + value(t)). False, with the plug-in's message, when it refuses the graph.
using MetricRun =
    std::function<bool(qrn::Graph &graph, qrn::DoubleProperty &values, std::string &message)>;

/// A node is critical when its slack is 0 up to this fraction of the total duration: the
/// forward and the backward sums differ in their last bits.
constexpr double criticalTolerance = 1e-9;

/// What keeps durations and lags from making a schedule: a duration that is NaN, infinite
/// or negative (a step that ends before it starts, or never), or a lag that is NaN or
/// infinite (NaN and -inf would drop the dependency without a word, +inf puts every step
/// after it at no time). A finite negative lag is a lead, and stays. Of a task table also
/// what the links rule out: the reversed direction (Direction), which its links state, and,
/// for list scheduling and condensing, a link other than finish-to-start (Link).
struct ScheduleProblem {
  enum class Kind { None, Duration, Lag, Direction, Link };
  Kind kind = Kind::None;
  /// With Duration the first node by id whose duration is bad; with Lag the first edge by
  /// id whose lag is bad, and its ends; with Link the first edge by id of another type than
  /// finish-to-start, its ends and its type. And that value.
  qrn::node node;
  qrn::edge edge;
  qrn::node source, target;
  double value = 0;
  LinkType link = LinkType::FinishToStart;
  /// How many nodes have a bad duration, and how many edges a bad lag.
  std::size_t badDurations = 0, badLags = 0;

  explicit operator bool() const { return kind != Kind::None; }
};

/// The durations (null: every step takes 0) and lags of graph as computeSchedule takes
/// them, checked; durations are told of before lags.
ScheduleProblem findScheduleProblem(const qrn::Graph &graph, const qrn::DoubleProperty &lags,
                                    const qrn::DoubleProperty *durations);

/// The critical-path method on graph (a root graph, acyclic for the metric to accept it):
/// durations (null: every step takes 0, and the lags carry all the time) are the steps'
/// node weights, lags the edge weights between the end of one step and the start of the
/// next. One run of the metric on the reversed graph gives the earliest starts, one on the
/// graph the latest finishes. A NaN duration or lag takes no part in the maxima, as in the
/// metric, and leaves its own step's times NaN; runModel refuses them first
/// (findScheduleProblem). False with the metric's message when it refuses the graph; graph
/// and its properties are not changed. With reversed, the schedule of graph with every edge
/// turned around (reversedGraph), without that graph being made.
bool computeSchedule(const qrn::Graph &graph, const qrn::DoubleProperty &lags,
                     const qrn::DoubleProperty *durations, const MetricRun &run, Schedule &schedule,
                     std::string &message, bool reversed = false);

/// The two letters planners write a link type with: "FS", "SS", "FF" or "SF".
const char *linkTypeName(LinkType type);

/// The first edge by id of links (a link type by edge id) that is not finish-to-start, as a
/// ScheduleProblem of kind Link; none when all are.
ScheduleProblem findOtherLink(const qrn::Graph &graph, const std::vector<LinkType> &links);

/// computeSchedule of a graph of tasks whose edges are links of four types (links, by edge
/// id), durations fixed: each task is a start and a finish event joined by its duration,
/// and a link A -> B an edge into B's start that weighs, with its lag, from A's finish
/// (finish-to-start: lag; finish-to-finish: lag - duration(B)) or from A's start
/// (start-to-start: lag; start-to-finish: lag - duration(B)). The metric measures that
/// graph of events, twice, as computeSchedule's; no task starts before 0, and a task's
/// latest finish is its latest start plus its duration. The schedule is by task (node
/// id of graph); its remaining chain is that from the task's start. False with the metric's
/// message when the links make a cycle.
bool computeLinkedSchedule(const qrn::Graph &graph, const qrn::DoubleProperty &lags,
                           const qrn::DoubleProperty *durations, const std::vector<LinkType> &links,
                           const MetricRun &run, Schedule &schedule, std::string &message);

/// List scheduling of graph's steps on `workers` identical workers (1 or more), with
/// schedule (computeSchedule's, on the same graph) giving the durations and the
/// priorities: a step is ready once every step before it has started, at the latest of
/// their finishes plus the lags of the edges from them and not before 0; whenever a worker
/// is free, the ready step with the longest remaining chain starts on the free worker of the
/// lowest number, ties going to the lower node id. Every step that finishes at a moment is
/// handled before the next start at that moment, so that a step of duration 0 frees its
/// worker for the next. A heuristic: the makespan is at least the total duration, and may be
/// more than the best possible. Fills the worker columns of schedule. With reversed, on
/// graph with every edge turned around (as computeSchedule's reversed).
void listSchedule(const qrn::Graph &graph, const qrn::DoubleProperty &lags, unsigned int workers,
                  Schedule &schedule, bool reversed = false);

} // namespace qrun

#endif // QUARN_HOST_SCHEDULE_H
