// quarn-run: runs a metric plug-in on a graph file and writes the value of every node.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <quarn/PluginLister.h>

#include "Job.h"
#include "Options.h"
#include "Output.h"
#include "Plugins.h"
#include "Progress.h"
#include "Readers.h"
#include "Text.h"
#include "Weights.h"
#include "Writers.h"

namespace {

enum ExitCode { Success = 0, Refused = 1, Failure = 2 };

void report(const std::string &message) {
  std::fprintf(stderr, "quarn-run: %s\n", message.c_str());
}

qrun::WeightOptions weightOptions(const qrun::RunOptions &options) {
  qrun::WeightOptions weights;
  weights.attribute = options.dist;
  weights.defaultWeight = options.defaultDist;
  weights.defaultGiven = options.defaultDistGiven;
  return weights;
}

/// What the run is doing, for the message when memory runs out: "reading g.csv".
std::string task = "starting";

/// Flushes what was printed on standard output; false, saying so, when any of it could not
/// be written (a full disk, a closed pipe): exit 0 would claim output that is not there.
bool flushStandardOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return true;
  report(std::string("cannot write standard output: ") + std::strerror(errno));
  return false;
}

bool readInput(const qrun::RunOptions &options, qrun::GraphDocument &doc) {
  qrun::ReadOptions read = qrun::readOptions(weightOptions(options));
  read.delimiter = options.delimiter;
  read.sourceColumn = options.sourceColumn;
  read.targetColumn = options.targetColumn;
  read.threads = options.threads;
  qrun::ProgressBar bar(!options.quiet && qrun::ProgressBar::stderrIsTerminal(),
                        "reading " + qrun::displayText(options.input));
  read.progress = [&bar](std::uint64_t done, std::uint64_t total) { bar.update(done, total); };
  qrun::ReadError error;
  const bool ok = qrun::readDocument(options.inputFormat, options.input, read, doc, error);
  bar.finish();
  if (!ok)
    report(error.toString());
  return ok;
}

void printPath(const qrun::Results &results) {
  const qrun::GraphDocument &doc = results.document;
  if (!results.pathStart.isValid()) {
    std::puts("path: none (the graph has no nodes)");
    return;
  }
  std::string text = "path: " + qrun::displayText(doc.nodeNames[results.pathStart.id]);
  std::string weights = "weights:";
  for (size_t i = 0; i < results.heaviestPath.size(); ++i) {
    const qrn::edge e = results.heaviestPath[i];
    text += " -> " + qrun::displayText(doc.nodeNames[doc.graph->edgeTarget(e).id]);
    weights += (i == 0 ? " " : " + ") + qrun::formatNumber(results.weights.getEdgeValue(e));
  }
  if (results.heaviestPath.empty())
    weights += " none";
  text += '\n' + weights +
          "\ntotal: " + qrun::formatNumber(results.values.getNodeValue(results.pathStart)) + '\n';
  std::fputs(text.c_str(), stdout);
}

bool writeOutput(const qrun::RunOptions &options, const qrun::Results &results) {
  std::string error;
  qrun::OutputTarget target;
  if (!qrun::checkWritable(results, options.outputFormat, error) ||
      !target.open(options.outputPath, error) ||
      !qrun::writeResults(results, options.outputFormat, target.sink(), error) ||
      !target.commit(error)) {
    report(error);
    return false;
  }
  return true;
}

int run(const qrun::RunOptions &options) {
  std::vector<std::string> problems;
  task = "loading the plug-ins";
  qrun::loadPlugins(qrun::pluginFolders(options.pluginFolders, std::getenv("QUARN_PLUGIN_PATH")),
                    problems);
  for (const std::string &problem : problems)
    report(problem);
  if (options.list) {
    std::fputs(qrun::pluginTable().c_str(), stdout);
    return flushStandardOutput() ? Success : Failure;
  }
  if (!qrn::PluginLister::pluginExists(options.algorithm)) {
    report("no plug-in named '" + qrun::displayText(options.algorithm) +
           "'; the plug-ins are: " + qrun::pluginNames());
    return Failure;
  }

  qrun::GraphDocument doc;
  task = "reading " + qrun::displayText(options.input);
  if (!readInput(options, doc))
    return Failure;
  qrun::Job job(doc, {options.algorithm, weightOptions(options), options.resultName,
                      options.pathFrom, [](const std::string &phase) { task = phase; }});
  const qrun::JobStatus status = job.run();
  if (!options.quiet)
    for (const std::string &note : job.notes())
      report("note: " + note);
  if (status != qrun::JobStatus::Done) {
    if (job.pluginMessage())
      std::fprintf(stderr, "%s\n", job.message().c_str());
    else
      report(job.message());
    return status == qrun::JobStatus::Refused ? Refused : Failure;
  }

  const qrun::Results results = job.results();
  task = "writing " + (options.outputPath.empty() ? std::string("standard output")
                                                  : qrun::displayText(options.outputPath));
  if ((!options.path || !options.outputPath.empty()) && !writeOutput(options, results))
    return Failure;
  task = "writing the path";
  if (options.path)
    printPath(results);
  return flushStandardOutput() ? Success : Failure;
}

} // namespace

int main(int argc, char **argv) {
  // Past a file-size limit (ulimit -f) a write then fails with EFBIG, which is reported as
  // "File too large" like any other write error, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName("quarn-run");
  qrun::RunOptions options;
  std::string error;
  switch (qrun::parseOptions(options, error)) {
  case qrun::ParseResult::Done:
    return flushStandardOutput() ? Success : Failure;
  case qrun::ParseResult::Error:
    report(error);
    std::fputs("Try 'quarn-run --help' for more information.\n", stderr);
    return Failure;
  case qrun::ParseResult::Run:
    break;
  }
  // Memory running out anywhere in the run ends it here: the unwinding frees the graph and
  // removes a temporary output file, and a file being replaced is left as it was.
  try {
    return run(options);
  } catch (const std::bad_alloc &) {
    report("out of memory while " + task);
    return Failure;
  }
}
