// Job: one run of a metric plug-in on a graph whose edges carry their weights as "dist".
#ifndef QUARN_PYTHON_JOB_H
#define QUARN_PYTHON_JOB_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

namespace qrun::python {

/// The framework runs one plug-in at a time, and its registry is not safe for concurrent
/// loading: whoever creates, runs or loads a plug-in holds this lock.
std::mutex &pluginLock();

/// What became of a run.
struct JobOutcome {
  enum class Status {
    Done,          ///< values holds every node's value
    UnknownPlugin, ///< no plug-in of that name is registered
    NotMetric,     ///< the plug-in does not compute a number per node
    Refused,       ///< check() refused the graph; message is its message
    Failed         ///< run() returned false
  };
  Status status = Status::Done;
  std::string message;
  /// One directed cycle of the graph, in path order, when the plug-in refused a cyclic graph.
  std::vector<qrn::node> cycle;
  std::unique_ptr<qrn::DoubleProperty> values;
  /// Wall time of check() and of run(), for the benchmarks.
  double checkSeconds = 0, runSeconds = 0;
};

/// Creates the plug-in named algorithm for graph, checks and runs it. The graph's "dist" is
/// its edge weights; the values go to a property of the job's own, never attached to the
/// graph. Takes pluginLock() for the whole run.
JobOutcome runMetric(const std::string &algorithm, qrn::Graph &graph);

/// The names of the registered plug-ins, comma-separated; "none" when there is none.
std::string pluginNames();

} // namespace qrun::python

#endif // QUARN_PYTHON_JOB_H
