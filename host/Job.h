// Job: one run of a metric plug-in on a graph document, from the weights to the results
// the writers take.
#ifndef QUARN_HOST_JOB_H
#define QUARN_HOST_JOB_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>

#include "GraphDocument.h"
#include "Results.h"
#include "Schedule.h"
#include "Text.h"
#include "Weights.h"

namespace qrun {

struct JobOptions {
  std::string algorithm;  ///< a registered metric plug-in
  WeightOptions weights;  ///< as the document was read with
  std::string resultName; ///< the result's name; empty: the algorithm's
  /// The node the heaviest path starts at: its file id, else its shown name when only one
  /// node has that name.
  std::optional<std::string> pathFrom;
  /// Told what the job starts doing ("running Vessom"), so that a caller can say what was
  /// under way when memory ran out. May be empty.
  std::function<void(const std::string &)> onPhase;
  /// Threads for the work around the plug-in; 0: one per core.
  unsigned int threads = 0;
  /// Significant digits of the numbers in notes() (ExactDigits: the shortest exact form).
  int digits = ReadingDigits;
  /// The unit of a schedule's times, which the notes name after them ("takes 38 d"); empty:
  /// none.
  std::string timeUnit = std::string();
  /// False for a host that reads neither the document's edges nor its weights after run()
  /// (it writes only the values, the names and the path): a large graph's edges may then be
  /// freed during the run instead of being given back to the document.
  bool edgesAfterRun = true;
};

/// The heaviest path as a host shows it, in the graph's direction: the nodes' names (a
/// condensed group as "{a, b}"), and the terms that sum to the total: the first node's own
/// weight (with node weights only), then per edge its weight plus the weight of the node it
/// enters.
struct PathReport {
  bool none = true; ///< the graph has no nodes
  /// Each step's name as shown (GraphDocument::shownName), a condensed group's as its
  /// members' in braces; ids: the same steps by the file's ids. Raw text: printers escape.
  std::vector<std::string> nodes, ids;
  /// The steps' names as a line of text shows them: a large group as its first members and
  /// how many more, "{a, b, c, … 252 more}".
  std::vector<std::string> brief;
  std::vector<double> terms;
  double total = 0;
};

/// The model around the plug-in: node weights, the direction, cycles, the schedule.
struct ModelOptions {
  /// The numeric node attribute that is each node's own weight, counted on every path
  /// through the node.
  std::optional<std::string> nodeWeight;
  /// Weight of a node without a value of its own.
  double defaultNodeWeight = 0;
  /// Compute on the reversed graph: the heaviest path ending at each node.
  bool reverse = false;
  /// Make each group of nodes on cycles one node, whose value every member gets.
  bool condense = false;
  /// The critical-path schedule, from a run on the graph and one on its reverse.
  bool schedule = false;
  /// With schedule and 1 or more: the list schedule on this many workers too.
  unsigned int workers = 0;
};

enum class JobStatus {
  Done,    ///< results() holds the values and the heaviest path
  Refused, ///< the plug-in refused the graph or failed on it
  Failed,  ///< the job could not start: no such node, not a metric plug-in, no weights
};

struct ModelResult;

class Job {
public:
  /// doc must outlive the job, which attaches weights of its own to the document's graph
  /// when the graph has none attached (attachWeights), so that the plug-in can run on it.
  /// A task table (doc.tasks) is scheduled, with its durations and lags unless the options
  /// name others, and its link types.
  Job(GraphDocument &doc, JobOptions options, ModelOptions model = {});
  ~Job();

  /// The first stage on its own, for a host that tells of the weights before it goes on:
  /// the weights chosen by the one rule (chooseWeights), its notes in notes(). False with
  /// message() when the document's weights cannot be chosen. run() starts with it.
  bool prepareWeights();
  /// After prepareWeights: why the weights could not be chosen, if they could not.
  DocumentWeights::Problem weightProblem() const { return weights.problem; }

  /// In stages: the weights (prepareWeights), the node weights, the path's start, the
  /// model run (runModel: order, the plug-in, its values mapped back, the heaviest path),
  /// then the results as the writers take them.
  JobStatus run();

  /// Refused by the plug-in's check: its message and, for a cyclic graph, the report of
  /// its cycle groups (cycleGroupsReport). Refused otherwise, or Failed: why, naming the
  /// file.
  const std::string &message() const { return message_; }
  /// Whether message() holds the plug-in's own words rather than the job's.
  bool pluginMessage() const { return pluginMessage_; }
  /// Whether the plug-in refused a graph with cycles, whose groups message() reports.
  bool refusedCycles() const { return refusedCycles_; }
  /// What the caller may want to tell the user even when the job succeeds.
  const std::vector<std::string> &notes() const { return notes_; }
  /// After Done: what the writers take.
  Results results() const;
  /// After Done: the heaviest path from pathFrom (ending there with reverse), or from the
  /// node with the largest value.
  const PathReport &pathReport() const { return pathReport_; }
  /// After Done with schedule: the times of every node of the document.
  const Schedule *schedule() const { return schedule_ ? &*schedule_ : nullptr; }

private:
  /// The node weights of the document, by node id; false with message_ set.
  bool readNodeWeights();
  /// The node pathFrom names; false with message_ set when none or several do.
  bool findPathStart();
  /// What the model run says of the plug-in: Done, or why not in message_.
  JobStatus outcome(const ModelResult &result);
  /// Why the schedule's durations or lags make none, naming the node or edge.
  std::string scheduleProblemText(const ScheduleProblem &problem) const;
  /// Whether node n weighs the default node weight for want of a value of its own.
  bool weighsTheDefault(qrn::node n) const;
  /// The schedule of every node of the document, a condensed group's members sharing its
  /// times.
  void spreadSchedule(const ModelResult &result);
  /// With workers: the list schedule's columns of spread, for every node, and its note.
  void spreadWorkers(const ModelResult &result, Schedule &spread);
  /// A time of the schedule as the notes give it, with its unit.
  std::string timeText(double time) const;
  /// The heaviest path as the hosts show it.
  void reportPath(const ModelResult &result);
  /// The node's shown name as a step of a terminal line "a -> b" (pathStepText).
  std::string nodeName(qrn::node n) const;

  void enter(const std::string &phase) const {
    if (options.onPhase)
      options.onPhase(phase);
  }

  GraphDocument &doc;
  JobOptions options;
  ModelOptions model;
  std::string message_;
  bool pluginMessage_ = false;
  bool refusedCycles_ = false;
  std::vector<std::string> notes_;
  bool weightsPrepared = false;
  DocumentWeights weights;
  // The result is the job's, not the graph's: attaching it could replace an input property
  // of the same name.
  std::unique_ptr<qrn::DoubleProperty> values;
  std::vector<qrn::edge> path;
  qrn::node pathStart;
  std::unique_ptr<qrn::DoubleProperty> nodeWeights;
  PathReport pathReport_;
  std::optional<Schedule> schedule_;
  std::vector<unsigned int> groupOf; ///< with condense: each node's group
};

} // namespace qrun

#endif // QUARN_HOST_JOB_H
