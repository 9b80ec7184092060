// Job: one run of a metric plug-in on a graph document, from the weights to the results
// the writers take.
#ifndef QUARN_RUN_JOB_H
#define QUARN_RUN_JOB_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>

#include "GraphDocument.h"
#include "Weights.h"
#include "Writers.h"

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

} // namespace qrun

#endif // QUARN_RUN_JOB_H
