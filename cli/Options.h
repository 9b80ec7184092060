// The command line of quarn-run.
#ifndef QUARN_RUN_OPTIONS_H
#define QUARN_RUN_OPTIONS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Formats.h"
#include "Writers.h"

namespace qrun {

struct RunOptions {
  std::string algorithm;
  std::string input; ///< "-": standard input
  InputFormat inputFormat = InputFormat::Csv;
  /// Neither --input-format nor the extension told the format: it is told from the first
  /// bytes of the input once it is open.
  bool sniffInput = false;
  /// A .txt file: the first bytes tell, an edge list unless they show another format.
  bool preferEdgeList = false;
  /// --input-format csv or tsv: an edge list, whatever its header (not a task table).
  bool csvNamed = false;
  std::string outputPath; ///< empty: standard output
  OutputFormat outputFormat = OutputFormat::Csv;
  std::optional<std::string> dist; ///< the edge attribute read as "dist", when given
  double defaultDist = 0;
  bool defaultDistGiven = false;
  std::string resultName; ///< the result's attribute name in GraphML; empty: the algorithm's
  bool path = false;
  std::optional<std::string> pathFrom; ///< --path=NODE
  bool pathAsJson = false;             ///< --path --format json: the path as a JSON object
  std::optional<std::string> nodeName; ///< --node-name ATTR; without it, chosen from the input
  unsigned int svgMaxNodes = DefaultSvgMaxNodes; ///< --svg-max-nodes
  bool quiet = false;
  bool list = false;
  std::vector<std::string> pluginFolders; ///< --plugins, in order
  bool noDist = false;                    ///< --no-dist: read no edge attribute as weights
  std::optional<std::string> nodeWeight;  ///< the node attribute that is a node's own weight
  double defaultNodeWeight = 0;
  bool reverse = false;
  bool condense = false;
  bool schedule = false;
  unsigned int workers = 0;               ///< --workers; 0: no list schedule
  bool hideMilestones = false;            ///< --hide-milestones: no rows for steps without duration
  char delimiter = 0;                     ///< --delimiter; 0: told from the CSV header
  std::string sourceColumn, targetColumn; ///< --source, --target; empty: the first two columns
  bool noHeader = false;                  ///< --no-header: the first CSV row is an edge
  unsigned int threads = 0;               ///< --threads; 0: one per core
  std::string nodesPath;    ///< --nodes: the node table joined to the input; empty: none
  std::string nodeIdColumn; ///< --node-id: its column of node ids; empty: the first
  /// --digits: the significant digits of every output (ExactDigits for "exact"); unset:
  /// each output's own (Results::digits, ReadingDigits for the path and the notes).
  std::optional<int> digits;
  /// --time-unit: the unit of the schedule's times, any name; empty: none named.
  std::string timeUnit;
  /// --task-id, --duration, --predecessors: a task table's columns; empty: by their names.
  std::string taskIdColumn, durationColumn, predecessorsColumn;
  /// Whether checkScheduleOptions has passed the options: not yet when the input may turn
  /// out a task table, which is scheduled without --schedule.
  bool scheduleChecked = false;
};

enum class ParseResult {
  Run,   ///< options holds a run (or a --list)
  Done,  ///< help or version printed: exit 0
  Error, ///< error holds the message: exit 2
};

/// Parses argv (Qt's QCommandLineParser, so a QCoreApplication must exist). Formats come
/// from the options or, failing them, from the file extensions. File names and the other
/// texts are kept as the bytes they came as, UTF-8 or not.
ParseResult parseOptions(int argc, char **argv, RunOptions &options, std::string &error);

/// The options that go with a schedule, or that a schedule rules out: false with error set
/// when they do not fit options.schedule. parseOptions checks them unless the input may be a
/// task table; the host checks them once it knows. taskTable words the messages for one.
bool checkScheduleOptions(const RunOptions &options, std::string &error, bool taskTable = false);

/// text for a message: each byte that is not part of UTF-8 (a file name may hold one) shown
/// as \xNN, the rest as it is.
std::string readableText(std::string_view text);

} // namespace qrun

#endif // QUARN_RUN_OPTIONS_H
