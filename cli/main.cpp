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

#include <quarn/AcyclicTest.h>
#include <quarn/DataSet.h>
#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>
#include <quarn/PluginProgress.h>
#include <quarn/PropertyAlgorithm.h>

#include "GraphDocument.h"
#include "HeaviestPath.h"
#include "Options.h"
#include "Output.h"
#include "Plugins.h"
#include "Progress.h"
#include "Text.h"
#include "Writers.h"

namespace {

enum ExitCode { Success = 0, Refused = 1, Failure = 2 };

void report(const std::string &message) {
  std::fprintf(stderr, "quarn-run: %s\n", message.c_str());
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
  qrun::ReadOptions read;
  read.weightAttribute = options.dist.value_or("dist");
  read.defaultWeight = options.defaultDist;
  qrun::ProgressBar bar(!options.quiet && qrun::ProgressBar::stderrIsTerminal(),
                        "reading " + qrun::displayText(options.input));
  read.progress = [&bar](std::uint64_t done, std::uint64_t total) { bar.update(done, total); };
  qrun::ReadError error;
  bool ok = false;
  switch (options.inputFormat) {
  case qrun::InputFormat::GraphML:
    ok = qrun::readGraphML(options.input, read, doc, error);
    break;
  case qrun::InputFormat::Csv:
    ok = qrun::readCsv(options.input, read, doc, error);
    break;
  case qrun::InputFormat::Dot:
    ok = qrun::readDot(options.input, read, doc, error);
    break;
  }
  bar.finish();
  if (!ok)
    report(error.toString());
  return ok;
}

/// The property the plug-in will read as "dist". A file without the weight attribute
/// weighs every edge --default-dist; asking for an attribute the file lacks is an error.
qrn::DoubleProperty *weights(const qrun::RunOptions &options, qrun::GraphDocument &doc) {
  qrn::Graph &graph = *doc.graph;
  if (doc.weightIndex < 0) {
    std::string numeric; // what --dist could have named
    for (const qrun::Attribute &attribute : doc.attributes)
      if (attribute.property != nullptr &&
          (attribute.domain == qrun::Domain::Edge || attribute.domain == qrun::Domain::All))
        numeric += (numeric.empty() ? "" : ", ") + qrun::displayText(attribute.name);
    if (options.dist) {
      report(doc.path + " has no numeric edge attribute '" + qrun::displayText(*options.dist) +
             "'" + (numeric.empty() ? std::string() : "; it has " + numeric));
      return nullptr;
    }
    if (!numeric.empty() && !options.quiet && !options.defaultDistGiven)
      report("note: " + doc.path + " has no edge attribute 'dist', so every edge weighs " +
             qrun::formatNumber(options.defaultDist) + "; to weigh edges by " + numeric +
             ", give --dist NAME");
  }
  auto *dist = dynamic_cast<qrn::DoubleProperty *>(graph.findProperty("dist"));
  if (dist == nullptr) {
    dist = new qrn::DoubleProperty(&graph, "dist");
    dist->setAllEdgeValue(options.defaultDist);
    graph.attachLocalProperty("dist", dist);
  }
  return dist;
}

/// "cycle: a -> b -> a" for one cycle of the graph; empty when it has none.
std::string cycleLine(const qrun::GraphDocument &doc) {
  const std::vector<qrn::node> cycle = qrn::AcyclicTest::findCycle(doc.graph.get());
  if (cycle.empty())
    return "";
  std::string line = "cycle: ";
  for (const qrn::node n : cycle)
    line += qrun::displayText(doc.nodeNames[n.id]) + " -> ";
  return line + qrun::displayText(doc.nodeNames[cycle.front().id]);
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
  qrn::Graph *graph = doc.graph.get();
  task = "preparing the weights";
  qrn::DoubleProperty *dist = weights(options, doc);
  if (dist == nullptr)
    return Failure;

  qrn::node start;
  if (options.pathFrom) {
    for (unsigned int i = 0; i < doc.nodeNames.size() && !start.isValid(); ++i)
      if (doc.nodeNames[i] == *options.pathFrom)
        start = qrn::node(i);
    if (!start.isValid()) {
      report(doc.path + " has no node '" + qrun::displayText(*options.pathFrom) + "'");
      return Failure;
    }
  }

  // The result is the program's, not the graph's: attaching it could replace an input
  // property of the same name.
  task = "running " + qrun::displayText(options.algorithm);
  qrn::DoubleProperty result(graph, options.resultName);
  qrn::DataSet dataSet;
  dataSet.set("result", &result);
  qrn::PluginProgress progress;
  qrn::AlgorithmContext context(graph, &dataSet, &progress);
  std::unique_ptr<qrn::Plugin> plugin(qrn::PluginLister::createPlugin(options.algorithm, &context));
  auto *algorithm = dynamic_cast<qrn::DoubleAlgorithm *>(plugin.get());
  if (algorithm == nullptr) {
    report("'" + qrun::displayText(options.algorithm) + "' is a " +
           (plugin ? plugin->category() : std::string("missing")) +
           " plug-in; quarn-run runs metric plug-ins, which compute a number per node");
    return Failure;
  }
  std::string message;
  if (!algorithm->check(message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    const std::string cycle = cycleLine(doc);
    if (!cycle.empty())
      std::fprintf(stderr, "%s\n", cycle.c_str());
    return Refused;
  }
  if (!algorithm->run()) {
    report(options.algorithm + " failed on " + doc.path);
    return Refused;
  }

  task = "finding the heaviest path";
  if (!start.isValid())
    start = qrun::heaviestNode(*graph, result);
  qrun::Results results{doc, *dist, result, options.resultName, {}, start};
  if (start.isValid())
    results.heaviestPath = qrun::heaviestPath(*graph, *dist, result, start);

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
