// Job: one run of a metric plug-in on a graph whose edges carry their weights as "dist".
#include "Job.h"

#include <chrono>

#include <quarn/AcyclicTest.h>
#include <quarn/DataSet.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>
#include <quarn/PluginProgress.h>
#include <quarn/PropertyAlgorithm.h>

namespace qrun::python {

namespace {

// steady_clock never goes backwards, so a change of the system time cannot distort the measured
// spans.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::mutex &pluginLock() {
  static std::mutex *lock = new std::mutex; // never destroyed: threads may outlive statics
  return *lock;
}

// Holds the lock for the whole call, so metrics run one at a time; a caller must not already hold
// pluginLock(), as std::mutex is not recursive. Nothing here sets Done: it is the status left when
// no step fails.
JobOutcome runMetric(const std::string &algorithm, qrn::Graph &graph) {
  std::lock_guard<std::mutex> guard(pluginLock());
  JobOutcome outcome;
  if (!qrn::PluginLister::pluginExists(algorithm)) {
    outcome.status = JobOutcome::Status::UnknownPlugin;
    outcome.message = "no plug-in named '" + algorithm + "'; the plug-ins are: " + pluginNames();
    return outcome;
  }
  outcome.values = std::make_unique<qrn::DoubleProperty>(&graph, algorithm);
  qrn::DataSet dataSet;
  // The data set gets a bare pointer; outcome keeps ownership, so values must outlive the
  // plug-in's run.
  dataSet.set("result", outcome.values.get());
  qrn::PluginProgress progress;
  qrn::AlgorithmContext context(&graph, &dataSet, &progress);
  std::unique_ptr<qrn::Plugin> plugin(qrn::PluginLister::createPlugin(algorithm, &context));
  // The cast also gives null for a null plugin, so a plug-in that could not be created lands in
  // the same branch and is called "missing".
  auto *metric = dynamic_cast<qrn::DoubleAlgorithm *>(plugin.get());
  if (metric == nullptr) {
    outcome.status = JobOutcome::Status::NotMetric;
    outcome.message = "'" + algorithm + "' is a " +
                      (plugin ? plugin->category() : std::string("missing")) +
                      " plug-in; only metric plug-ins, which compute a number per node, run here";
  } else {
    auto start = std::chrono::steady_clock::now();
    const bool accepted = metric->check(outcome.message);
    outcome.checkSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    if (!accepted) {
      outcome.status = JobOutcome::Status::Refused;
      // start was reset above, so for a refused graph runSeconds measures this cycle search
      // instead of a run.
      outcome.cycle = qrn::AcyclicTest::findCycle(&graph);
    } else if (!metric->run()) {
      outcome.status = JobOutcome::Status::Failed;
      outcome.message = "'" + algorithm + "' failed on the graph";
    }
    outcome.runSeconds = secondsSince(start);
  }
  // Values of a refused or failed run are dropped, so a caller finds values only with Done.
  if (outcome.status != JobOutcome::Status::Done)
    outcome.values.reset();
  return outcome;
}

// Takes no lock itself: runMetric calls it while holding pluginLock(), and locking again would
// deadlock.
std::string pluginNames() {
  std::string names;
  for (const qrn::PluginInfo &info : qrn::PluginLister::availablePlugins())
    names += (names.empty() ? "" : ", ") + info.name;
  return names.empty() ? "none" : names;
}

} // namespace qrun::python
