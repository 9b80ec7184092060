// quarn-run: runs a metric plug-in on a graph file and writes the value of every node.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>

#include <quarn/Graph.h>
#include <quarn/PluginLister.h>

#include "Drawing.h"
#include "Input.h"
#include "Job.h"
#include "NodeNames.h"
#include "Options.h"
#include "Output.h"
#include "Plugins.h"
#include "Progress.h"
#include "Readers.h"
#include "Suggest.h"
#include "Text.h"
#include "Threads.h"
#include "Weights.h"
#include "Writers.h"

namespace {

enum ExitCode { Success = 0, Refused = 1, Failure = 2 };

/// The phase of the run past the reading, on standard error when that is a terminal.
qrun::PhaseLine phaseLine;

/// Prints message on standard error; a file name in it that is not UTF-8 stays readable.
void report(const std::string &message) {
  phaseLine.clear();
  std::fprintf(stderr, "quarn-run: %s\n", qrun::readableText(message).c_str());
}

qrun::WeightOptions weightOptions(const qrun::RunOptions &options) {
  qrun::WeightOptions weights;
  weights.attribute = options.dist;
  weights.defaultWeight = options.defaultDist;
  weights.defaultGiven = options.defaultDistGiven;
  weights.none = options.noDist;
  weights.onNodes = options.nodeWeight.has_value() || options.schedule;
  return weights;
}

/// What the run is doing, for the message when memory runs out: "reading g.csv".
std::string task = "starting";

/// Enters a phase of the run past the reading: the task, and the line that shows it.
void enter(const std::string &phase) {
  task = phase;
  phaseLine.show(phase);
}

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
  read.noHeader = options.noHeader;
  read.taskIdColumn = options.taskIdColumn;
  read.durationColumn = options.durationColumn;
  read.predecessorsColumn = options.predecessorsColumn;
  read.tellTaskTables = !options.csvNamed;
  read.threads = options.threads;
  qrun::ProgressBar bar(!options.quiet && qrun::ProgressBar::stderrIsTerminal(),
                        "reading " +
                            qrun::readableText(qrun::displayText(qrun::inputName(options.input))));
  read.progress = [&bar](std::uint64_t done, std::uint64_t total) { bar.update(done, total); };
  qrun::ReadError error;
  qrun::InputFormat format = options.inputFormat;
  if (options.sniffInput) {
    // Told from the content (decompressed), which standard input keeps for the reader.
    std::string name;
    if (!qrun::sniffFormat(options.input, name, error, options.preferEdgeList) ||
        !qrun::inputFormatNamed(name, format)) {
      bar.finish();
      report(error.toString());
      return false;
    }
  }
  const bool ok = qrun::readDocument(format, options.input, read, doc, error);
  bar.finish();
  if (!ok) {
    report(error.toString());
    return false;
  }
  if (!options.nodesPath.empty() &&
      !qrun::joinNodeTable(options.nodesPath, options.nodeIdColumn, doc, error)) {
    report(error.toString());
    return false;
  }
  if (!options.quiet)
    for (const std::string &note : doc.notes)
      report("note: " + qrun::displayText(note));
  // A header without rows, say, or a binary file that happened to read as one.
  if (!options.quiet && doc.graph->numberOfNodes() == 0)
    report("note: " + qrun::displayText(qrun::inputName(options.input)) +
           " holds no nodes, so the output is empty");
  return true;
}

/// The notes of the job from the first not printed yet on, unless quiet.
void reportNotes(const qrun::RunOptions &options, const qrun::Job &job, std::size_t &printed) {
  for (; printed < job.notes().size(); ++printed)
    if (!options.quiet)
      report("note: " + job.notes()[printed]);
}

/// {"path": [...], "weights": [...], "total": x}, with "ids" beside the names when names
/// repeat; a graph without nodes has an empty path and a null total.
void printPathJson(const qrun::PathReport &path, bool withIds, int digits) {
  const auto number = [digits](std::string &text, double value) {
    if (std::isfinite(value))
      qrun::appendNumber(text, value, digits);
    else
      text += "null"; // JSON has no NaN nor infinity
  };
  const auto list = [](std::string &text, const std::vector<std::string> &names) {
    for (size_t i = 0; i < names.size(); ++i) {
      text += i == 0 ? "" : ", ";
      qrun::appendJsonString(text, names[i]);
    }
  };
  std::string text = "{\"path\": [";
  list(text, path.nodes);
  if (withIds) {
    text += "], \"ids\": [";
    list(text, path.ids);
  }
  text += "], \"weights\": [";
  for (size_t i = 0; i < path.terms.size(); ++i) {
    text += i == 0 ? "" : ", ";
    number(text, path.terms[i]);
  }
  text += "], \"total\": ";
  if (path.none)
    text += "null";
  else
    number(text, path.total);
  text += "}\n";
  std::fputs(text.c_str(), stdout);
}

/// The path as lines of text, a large group cut short (PathReport::brief), the numbers
/// with digits significant digits.
void printPath(const qrun::PathReport &path, int digits) {
  if (path.none) {
    std::puts("path: none (the graph has no nodes)");
    return;
  }
  std::string text = "path: ";
  for (size_t i = 0; i < path.brief.size(); ++i)
    text += (i == 0 ? "" : " -> ") + qrun::pathStepText(path.brief[i]);
  std::string weights = "weights:";
  for (size_t i = 0; i < path.terms.size(); ++i)
    weights += (i == 0 ? " " : " + ") + qrun::formatNumber(path.terms[i], digits);
  if (path.terms.empty())
    weights += " none";
  text += '\n' + weights + "\ntotal: " + qrun::formatNumber(path.total, digits) + '\n';
  std::fputs(text.c_str(), stdout);
}

/// For --path=NODE naming no node by its id or its shown name: the id or name it was
/// likely meant to be, the same but for case first; empty when it names one, or none near.
std::string pathStartSuggestion(const qrun::GraphDocument &doc,
                                const std::optional<std::string> &typed) {
  if (!typed)
    return "";
  const std::size_t count = doc.nodeNames.size();
  for (std::size_t i = 0; i < count; ++i)
    if (doc.nodeNames[i] == *typed || doc.shownName(i) == *typed)
      return "";
  // The ids first; then the names, but for those shown more than once, which --path does
  // not take.
  std::vector<std::string> candidates;
  candidates.reserve(doc.shownNames.empty() ? count : 2 * count);
  for (std::size_t i = 0; i < count; ++i)
    candidates.emplace_back(doc.nodeNames[i]);
  std::unordered_map<std::string_view, unsigned int> shown;
  for (std::size_t i = 0; i < count && doc.shownNamesRepeat; ++i)
    ++shown[doc.shownName(i)];
  for (std::size_t i = 0; i < count && !doc.shownNames.empty(); ++i)
    if (!doc.shownNamesRepeat || shown[doc.shownName(i)] == 1)
      candidates.emplace_back(doc.shownName(i));
  return qrun::closestName(*typed, candidates);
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

int run(qrun::RunOptions options) {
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
    if (qrn::PluginLister::pluginExists(options.input)) {
      const std::string file = qrun::displayText(options.algorithm);
      const std::string plugin = qrun::displayText(options.input);
      report("no plug-in named '" + file + "', but '" + plugin +
             "' is one: the ALGORITHM comes first, as in quarn-run " + plugin + " " + file);
      return Failure;
    }
    std::vector<std::string> names;
    for (const qrn::PluginInfo &info : qrn::PluginLister::availablePlugins())
      names.push_back(info.name);
    const std::string near = qrun::closestName(options.algorithm, names);
    report("no plug-in named '" + qrun::displayText(options.algorithm) + "'" +
           (near.empty() ? "" : "; did you mean " + near + "?") +
           (near.empty() ? "; the plug-ins are: " : " The plug-ins are: ") + qrun::pluginNames());
    return Failure;
  }

  qrun::GraphDocument doc;
  task = "reading " + qrun::displayText(qrun::inputName(options.input));
  if (!readInput(options, doc))
    return Failure;
  // The columns of a task table name none of a file that turned out another format.
  if (!doc.tasks && (!options.taskIdColumn.empty() || !options.durationColumn.empty() ||
                     !options.predecessorsColumn.empty())) {
    report("--task-id, --duration and --predecessors name columns of a task table, and " +
           doc.path + " is " + doc.format);
    return Failure;
  }
  // A task table is scheduled as it is read; the options are checked against the schedule
  // once it is known whether there is one.
  options.schedule = options.schedule || doc.tasks.has_value();
  std::string usage;
  if (!options.scheduleChecked &&
      !qrun::checkScheduleOptions(options, usage, doc.tasks.has_value())) {
    report(usage);
    std::fputs("Try 'quarn-run --help' for more information.\n", stderr);
    return Failure;
  }
  qrun::ModelOptions model;
  model.nodeWeight = options.nodeWeight;
  model.defaultNodeWeight = options.defaultNodeWeight;
  model.reverse = options.reverse;
  model.condense = options.condense;
  model.schedule = options.schedule;
  model.workers = options.workers;
  qrun::Job job(doc,
                {options.algorithm, weightOptions(options), options.resultName, options.pathFrom,
                 [](const std::string &phase) { enter(phase); }, options.threads,
                 options.digits.value_or(qrun::ReadingDigits), options.timeUnit,
                 // Values and the path alone read no edge of the graph after the run.
                 !(options.outputFormat == qrun::OutputFormat::Csv ||
                   options.outputFormat == qrun::OutputFormat::Json ||
                   (options.path && options.outputPath.empty()))},
                model);
  // The weights are told of as soon as the file is read, before the node names, and the
  // rule's refusal of the file's attributes ends the run there; an attribute asked for that
  // the file lacks is told by the run, after the node names' note.
  std::size_t notesPrinted = 0;
  const bool weighed = job.prepareWeights();
  reportNotes(options, job, notesPrinted);
  if (!weighed && job.weightProblem() == qrun::DocumentWeights::Problem::Refused) {
    report(job.message());
    return Failure;
  }
  std::string namesNote, namesError;
  if (!qrun::chooseNodeNames(doc, options.nodeName, namesNote, namesError)) {
    report(namesError);
    return Failure;
  }
  // GraphML output keeps the ids, and shows no names to tell of.
  const bool namesShown = options.path || options.outputFormat != qrun::OutputFormat::GraphML;
  if (!namesNote.empty() && namesShown && !options.quiet)
    report("note: " + namesNote + "; --node-name id shows the ids");
  const std::string near = pathStartSuggestion(doc, options.pathFrom);
  if (!near.empty()) {
    report(doc.path + " has no node '" + qrun::displayText(*options.pathFrom) +
           "'; did you mean --path=" + qrun::displayText(near) + "?");
    return Failure;
  }
  const qrun::JobStatus status = job.run();
  reportNotes(options, job, notesPrinted);
  if (status != qrun::JobStatus::Done) {
    phaseLine.clear();
    if (job.pluginMessage())
      std::fprintf(stderr, "%s\n", job.message().c_str());
    else
      report(job.message());
    // An error, so shown under --quiet too: every dependency graph met so far had cycles.
    // Not for a plan, whose cycle is a mistake in its links to be put right.
    if (job.refusedCycles() && !doc.tasks)
      std::fputs("to run all the same: --condense makes each group one node, whose value "
                 "every member gets\n",
                 stderr);
    return status == qrun::JobStatus::Refused ? Refused : Failure;
  }

  qrun::Results results = job.results();
  results.svgMaxNodes = options.svgMaxNodes;
  results.threads = options.threads;
  results.digits = options.digits;
  results.hideMilestones = options.hideMilestones;
  results.timeUnit = options.timeUnit;
  // A Gantt chart always has every step; only the drawing of the graph is partial, and a
  // report has that drawing beside its chart.
  const bool drawing = options.outputFormat == qrun::OutputFormat::Svg ||
                       options.outputFormat == qrun::OutputFormat::Png ||
                       options.outputFormat == qrun::OutputFormat::Pdf;
  if (!options.quiet &&
      ((drawing && results.schedule == nullptr) ||
       options.outputFormat == qrun::OutputFormat::Html) &&
      (!options.path || !options.outputPath.empty())) {
    const std::string note = qrun::svgPartialNote(results);
    if (!note.empty())
      report("note: " + note);
  }
  if (options.outputPath.empty()) {
    // Rows on the terminal must not run into the line.
    task = "writing standard output";
    if (::isatty(STDOUT_FILENO) == 1)
      phaseLine.clear();
    else
      phaseLine.show(task);
  } else {
    enter("writing " + qrun::displayText(options.outputPath));
  }
  if ((!options.path || !options.outputPath.empty()) && !writeOutput(options, results))
    return Failure;
  task = "writing the path";
  phaseLine.clear();
  if (options.pathAsJson)
    printPathJson(job.pathReport(), doc.shownNamesRepeat,
                  options.digits.value_or(qrun::ExactDigits));
  else if (options.path)
    printPath(job.pathReport(), options.digits.value_or(qrun::ReadingDigits));
  return flushStandardOutput() ? Success : Failure;
}

} // namespace

int main(int argc, char **argv) {
  qrun::holdStandardStreams();                   // before Qt opens its eventfd
  qrn::setPartsRunner(&qrun::detail::runOnPool); // one pool of threads for the whole run
  // Past a file-size limit (ulimit -f) a write then fails with EFBIG, which is reported as
  // "File too large" like any other write error, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName("quarn-run");
  qrun::RunOptions options;
  std::string error;
  switch (qrun::parseOptions(argc, argv, options, error)) {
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
  phaseLine.enable(!options.quiet && qrun::ProgressBar::stderrIsTerminal());
  int code = Failure;
  try {
    code = run(options);
  } catch (const std::bad_alloc &) {
    report("out of memory while " + task);
  }
  phaseLine.clear();
  return code;
}
