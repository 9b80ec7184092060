// The command line of quarn-run.
#ifndef QUARN_RUN_OPTIONS_H
#define QUARN_RUN_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "Formats.h"

namespace qrun {

struct RunOptions {
  std::string algorithm;
  std::string input;
  InputFormat inputFormat = InputFormat::Csv;
  std::string outputPath; ///< empty: standard output
  OutputFormat outputFormat = OutputFormat::Csv;
  std::optional<std::string> dist; ///< the edge attribute read as "dist", when given
  double defaultDist = 0;
  bool defaultDistGiven = false;
  std::string resultName; ///< the result's attribute name in GraphML; empty: the algorithm's
  bool path = false;
  std::optional<std::string> pathFrom; ///< --path=NODE
  bool quiet = false;
  bool list = false;
  std::vector<std::string> pluginFolders; ///< --plugins, in order
  char delimiter = 0;                     ///< --delimiter; 0: told from the CSV header
  std::string sourceColumn, targetColumn; ///< --source, --target; empty: the first two columns
  unsigned int threads = 0;               ///< --threads; 0: one per core
};

enum class ParseResult {
  Run,   ///< options holds a run (or a --list)
  Done,  ///< help or version printed: exit 0
  Error, ///< error holds the message: exit 2
};

/// Parses argv (Qt's QCommandLineParser, so a QCoreApplication must exist). Formats come
/// from the options or, failing them, from the file extensions.
ParseResult parseOptions(RunOptions &options, std::string &error);

} // namespace qrun

#endif // QUARN_RUN_OPTIONS_H
