// Job: one run of a metric plug-in on a graph document, from the weights to the results
// the writers take.
#ifndef QUARN_RUN_JOB_H
#define QUARN_RUN_JOB_H

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>

#include "GraphDocument.h"
#include "Weights.h"
#include "Writers.h"

namespace qrun {

struct JobOptions {
  std::string algorithm;               ///< a registered metric plug-in
  WeightOptions weights;               ///< as the document was read with
  std::string resultName;              ///< the result's name; empty: the algorithm's
  std::optional<std::string> pathFrom; ///< the node the heaviest path starts at, by file id
  /// Told what the job starts doing ("running Vessom"), so that a caller can say what was
  /// under way when memory ran out. May be empty.
  std::function<void(const std::string &)> onPhase;
};

enum class JobStatus {
  Done,    ///< results() holds the values and the heaviest path
  Refused, ///< the plug-in refused the graph or failed on it
  Failed,  ///< the job could not start: no such node, not a metric plug-in, no weights
};

class Job {
public:
  /// doc must outlive the job, which attaches the weights to its graph when it has none.
  Job(GraphDocument &doc, JobOptions options);
  ~Job();

  /// Weights, then the plug-in's check and run, then the heaviest path.
  JobStatus run();

  /// Refused by the plug-in's check: its message and, for a cyclic graph, a line
  /// "cycle: a -> b -> a". Refused otherwise, or Failed: why, naming the file.
  const std::string &message() const { return message_; }
  /// Whether message() holds the plug-in's own words rather than the job's.
  bool pluginMessage() const { return pluginMessage_; }
  /// What the caller may want to tell the user even when the job succeeds.
  const std::vector<std::string> &notes() const { return notes_; }
  /// After Done: what the writers take.
  Results results() const;

private:
  void enter(const std::string &phase) const {
    if (options.onPhase)
      options.onPhase(phase);
  }

  GraphDocument &doc;
  JobOptions options;
  std::string message_;
  bool pluginMessage_ = false;
  std::vector<std::string> notes_;
  qrn::DoubleProperty *weights = nullptr;
  // The result is the job's, not the graph's: attaching it could replace an input property
  // of the same name.
  std::unique_ptr<qrn::DoubleProperty> values;
  std::vector<qrn::edge> path;
  qrn::node pathStart;
};

/// "cycle: a -> b -> a" for one cycle of the document's graph; empty when it has none.
std::string cycleLine(const GraphDocument &doc);

// A plug-in run on a bare graph, for hosts that build their graph from another library's.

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
    Failed         ///< run() returned false
  };
  Status status = Status::Done;
  std::string message;
  /// Wall time of check() and of run(), for the benchmarks.
  double checkSeconds = 0, runSeconds = 0;
};

/// Creates the plug-in named algorithm for graph, checks and runs it, with its result in
/// values (a property of graph's that the caller owns). The graph's "dist" is the edge
/// weights. Takes pluginLock() for the whole run.
MetricOutcome runMetric(const std::string &algorithm, qrn::Graph &graph,
                        qrn::DoubleProperty &values);

} // namespace qrun

#endif // QUARN_RUN_JOB_H
