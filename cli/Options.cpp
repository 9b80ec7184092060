// The command line of quarn-run.
#include "Options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include <sys/stat.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <quarn/DoubleProperty.h>

#include "Suggest.h"
#include "Text.h"

namespace qrun {

namespace {

// Handed to the parser as the application description, which Qt prints between the usage line and
// the list of options. The text is plain literals: formats, exit statuses and defaults are spelled
// out here by hand, so a change to any of them has to be made here as well as in the code.
const char *const Description =
    "Runs the plug-in ALGORITHM on the graph in INPUT and writes one value per node.\n"
    "\n"
    "INPUT is GraphML (.graphml, .xml), a CSV or TSV edge list with a header row\n"
    "(.csv, .tsv: source,target, then numeric columns), an edge list without one\n"
    "(.txt, .edges, .el, .ncol: source target [weight] separated by blanks, '#' and\n"
    "'%' lines comments, as SNAP, networkx and igraph write it), Graphviz DOT (.dot,\n"
    ".gv), GML (.gml), GEXF (.gexf) or node-link JSON (.json, as networkx and D3 write\n"
    "it), each possibly compressed (.gz, .xz); '-' is standard input. Without\n"
    "--input-format the extension tells the format, else the first bytes do; gzip and\n"
    "xz are recognised by their first bytes whatever the name.\n"
    "A task table (--input-format tasks, or a CSV or TSV file whose header has a\n"
    "column Predecessors) lists tasks with their columns ID, Duration, Predecessors\n"
    "and an optional Name, in any case, the predecessors as 3, 3FS, 4SS+2, 5FF-1 or\n"
    "6SF separated by ',' or ';'. It is scheduled without --schedule.\n"
    "Nodes are shown by their attribute 'name' when every node has one, else by\n"
    "'label' when every node has one, else by their ids (see --node-name).\n"
    "\n"
    "The output format follows the extension of -o (.csv, .json, .graphml, .dot, .gv,\n"
    ".svg, .png, .pdf, .html) or --format; it is CSV on standard output by default. A\n"
    "graph too big or too long to draw whole (see --svg-max-nodes) is drawn as its\n"
    "heaviest path and, beside each of its nodes, the 3 heaviest one edge away; DOT\n"
    "output is always whole. The plug-ins are loaded from the folders of --plugins,\n"
    "then those of QUARN_PLUGIN_PATH (separated by colons), then the program's own\n"
    "plug-in folder.\n"
    "\n"
    "Without --dist the weight is the edge attribute 'dist', else 'weight'; with no\n"
    "numeric edge attribute every edge weighs 1 (0 with --node-weight or --schedule).\n"
    "\n"
    "Exit status: 0 success; 1 the plug-in refused the graph (its message, and for\n"
    "a cyclic graph its groups of nodes on cycles and --condense, on standard error);\n"
    "2 a usage error, an input that cannot be read or an output that cannot be written.";

/// The length of the UTF-8 sequence at bytes[at]; 0 when no well-formed one starts there.
size_t utf8Length(std::string_view bytes, size_t at) {
  // The lead byte alone gives the length to try: 0x41 gives 1, 0xE2 gives 3. Bytes 0x80 to 0xBF
  // only continue a sequence and 0xF8 upwards start none, so both give 0.
  const auto lead = static_cast<unsigned char>(bytes[at]);
  const size_t length = lead < 0x80   ? 1
                        : lead < 0xC0 ? 0
                        : lead < 0xE0 ? 2
                        : lead < 0xF0 ? 3
                        : lead < 0xF8 ? 4
                                      : 0;
  // The bound is tested before substr() so that a sequence cut off by the end counts as malformed:
  // E2 82 as the last two bytes asks for 3 and gets 0. isUtf8() then judges the continuation
  // bytes, which the lead byte says nothing about.
  return length != 0 && at + length <= bytes.size() && isUtf8(bytes.substr(at, length)) ? length
                                                                                        : 0;
}

/// An argument as Qt's parser takes it. A file name is a string of bytes, not always UTF-8:
/// each byte outside UTF-8 becomes the lone surrogate U+DC00 + byte (no UTF-8 text can hold
/// one), so that local() gives back the bytes as they came.
QString argumentText(std::string_view bytes) {
  // Text that is UTF-8 throughout needs no surrogates and is converted in one go; the loop below
  // is for the mixed case.
  if (isUtf8(bytes))
    return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
  QString text;
  for (size_t at = 0; at < bytes.size();) {
    // Each round consumes either one whole sequence or one bad byte, so the loop moves on whatever
    // the input. The bytes 61 FF 62 become U+0061, U+DCFF, U+0062.
    const size_t length = utf8Length(bytes, at);
    if (length == 0) {
      // Only the one byte is passed over, so the bytes after it get their own chance to start a
      // sequence. ASCII has length 1 and does not come here, which is why local() looks for U+DC80
      // to U+DCFF alone.
      text += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[at++])));
    } else {
      text += QString::fromUtf8(bytes.data() + at, static_cast<int>(length));
      at += length;
    }
  }
  return text;
}

/// The bytes of an argument that argumentText() made.
std::string local(const QString &text) {
  // Walks the UTF-16 units and keeps in from the start of the ordinary text not yet written. Each
  // lone surrogate first flushes that text as UTF-8, then adds its single byte, so the order of
  // the bytes is kept.
  std::string bytes;
  int from = 0;
  for (int at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at].unicode();
    // A low surrogate after a high one is half of a real character and must stay with it: U+1F480
    // is D83D DC80, whose second unit lies in the range tested here. Without the look at the unit
    // before, it would be torn into a stray byte 0x80.
    if (unit >= 0xDC80 && unit <= 0xDCFF && (at == 0 || !text[at - 1].isHighSurrogate())) {
      bytes += text.mid(from, at - from).toUtf8().toStdString();
      bytes += static_cast<char>(unit - 0xDC00);
      from = at + 1;
    }
  }
  // What follows the last lone surrogate, or the whole text when there was none.
  return bytes + text.mid(from).toUtf8().toStdString();
}

// Lowers ASCII letters only, whatever the locale, and leaves the bytes of UTF-8 sequences as they
// are. It is used for words the program itself defines, such as format names and 'exact', not for
// attribute or column names, whose case is kept.
std::string lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

/// The whole text as a finite number, in the system's number syntax.
bool parseFiniteNumber(const std::string &text, double &value) {
  // The number is tested after it has been stored, so value may hold an infinity or NaN when this
  // returns false; callers must not use it then.
  return qrn::parseNumber(text, value) && std::isfinite(value);
}

/// The CSV separator that text names: one character, or "tab"; not one that ends a line
/// or quotes a field.
bool delimiterNamed(const std::string &text, char &delimiter) {
  // The second spelling is a backslash and a t as two characters, which is what a shell passes on
  // for an unquoted-looking '\t'.
  if (text == "tab" || text == "\\t") {
    delimiter = '\t';
    return true;
  }
  // The size is in bytes, so a separator outside ASCII is refused along with the empty text: its
  // UTF-8 form takes two bytes or more, and the delimiter is a single char.
  if (text.size() != 1 || text[0] == '"' || text[0] == '\n' || text[0] == '\r')
    return false;
  delimiter = text[0];
  return true;
}

/// The message for a lone positional argument: the INPUT when it looks like a graph file
/// (a format's extension, standard input, a file that is there), else the ALGORITHM.
std::string missingArgument(const std::string &given) {
  // Only a place for inputFormatOfPath() to put its answer; whether it found a format is all that
  // counts here.
  InputFormat format;
  struct stat info;
  const std::string shown = displayText(given);
  // The file system is asked last, when the name alone does not settle it. 'quarn-run graph.csv'
  // lacks the ALGORITHM even if no such file exists, while 'quarn-run Vessom' lacks the INPUT
  // unless something called Vessom is in the current folder.
  if (given == "-" || inputFormatOfPath(given, format) || ::stat(given.c_str(), &info) == 0)
    return "missing ALGORITHM before the INPUT '" + shown +
           "': quarn-run [options] ALGORITHM INPUT; --list lists the plug-ins";
  return "missing INPUT after the ALGORITHM '" + shown +
         "': the graph file, or '-' for standard input";
}

/// Whether path names a folder: one that is there, or a name ending in a slash.
bool isFolderName(const std::string &path) {
  // The empty path, which stands for standard output, is ruled out before back() is called, as
  // back() needs at least one character. A trailing slash is enough by itself, so a folder not yet
  // made is recognised too.
  struct stat info;
  return !path.empty() &&
         (path.back() == '/' || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)));
}

} // namespace

std::string readableText(std::string_view text) {
  // Well-formed text comes back unchanged; only text with a bad byte is taken apart below, and
  // even then its good sequences are copied whole.
  if (isUtf8(text))
    return std::string(text);
  static const char hex[] = "0123456789abcdef";
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    const size_t length = utf8Length(text, at);
    if (length != 0) {
      shown.append(text, at, length);
      at += length;
    } else {
      // A bad byte is written as four ASCII characters from its two halves: 0xE9 has 14 and 9,
      // giving \xe9. A backslash already in the text is not doubled, so the result is for showing
      // and cannot be turned back into the bytes.
      const auto byte = static_cast<unsigned char>(text[at++]);
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0xF];
    }
  }
  return shown;
}

// Checks the options that depend on whether there is a schedule, so options.schedule must be final
// before the call. parseOptions() calls it when that is known from the command line; otherwise
// scheduleChecked stays false and the check is left for after the input is read. With taskTable
// the messages speak of the table, since the user may not have typed --schedule at all. error is
// written only when the result is false.
bool checkScheduleOptions(const RunOptions &options, std::string &error, bool taskTable) {
  if (!options.timeUnit.empty() && !options.schedule) {
    error = "--time-unit goes with --schedule";
    return false;
  }
  // A trace is the one output format that needs a schedule; the formats that a schedule cannot be
  // written in are refused further down.
  if (options.outputFormat == OutputFormat::Trace && !options.schedule) {
    error = "a trace is written of a schedule: add --schedule";
    return false;
  }
  // Without a schedule the remaining checks do not apply: --path, GraphML and DOT are all fine for
  // plain values.
  if (!options.schedule)
    return true;
  // The schedule looks both ways and has its critical steps in its table.
  // --reverse schedules the reversed graph: edges from a step to the steps it needs.
  const std::string what = taskTable ? "a task table's schedule" : "--schedule";
  if (options.path) {
    error = what + " computes forward and backward; leave out --path";
    return false;
  }
  // These two formats hold the graph itself with a value per node, and the schedule has no form in
  // them. The message takes the format's name from formatName(), so it fits either one.
  if (options.outputFormat == OutputFormat::GraphML || options.outputFormat == OutputFormat::Dot) {
    error = what + (taskTable ? " is written as" : " writes") +
            " CSV, JSON, a Gantt chart (SVG, PNG or PDF), a trace or HTML, not " +
            formatName(options.outputFormat);
    return false;
  }
  return true;
}

// Fills options from the command line and says how to go on: Run with options ready, Done when
// help or version has been printed, Error with the reason in error. Options are read in an order
// that matters, as later checks look at fields set by earlier ones. On Error, options may be
// partly filled and should not be used.
ParseResult parseOptions(int argc, char **argv, RunOptions &options, std::string &error) {
  QCommandLineParser parser;
  parser.setApplicationDescription(Description);
  // One dash introduces one-letter options that can be run together: -qV is -q and -V, and
  // -oout.csv gives -o the value out.csv. Long names need two dashes.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version({"V", "version"}, "Show the version and exit.");
  const QCommandLineOption list("list", "List the registered plug-ins and exit.");
  const QCommandLineOption plugins("plugins", "Also load the plug-ins of DIR (repeatable).", "DIR");
  const QCommandLineOption inputFormat(
      "input-format",
      "Read INPUT as FORMAT: graphml, csv, tsv, edgelist, dot, gml, gexf, json or tasks.",
      "FORMAT");
  const QCommandLineOption output({"o", "output"},
                                  "Write the values to FILE ('-': standard output).", "FILE");
  const QCommandLineOption format(
      "format",
      "Write FORMAT: csv, json, graphml, dot, svg, png, pdf, trace (a schedule's) or html (a "
      "report).",
      "FORMAT");
  const QCommandLineOption dist("dist", "Use the numeric edge attribute NAME as the weights.",
                                "NAME");
  const QCommandLineOption defaultDist(
      "default-dist", "Weight of an edge without a value of its own (default 0).", "X");
  const QCommandLineOption result(
      "result", "Name of the result attribute in GraphML output (default: ALGORITHM).", "NAME");
  const QCommandLineOption path(
      "path", "Print the heaviest path from the node with the largest value, or from NODE with "
              "--path=NODE, instead of the values (which -o still writes); as JSON with "
              "--format json.");
  // --path=NODE is rewritten to this before parsing: Qt's options either always or never
  // take a value.
  QCommandLineOption pathFrom("path-from", "Print the heaviest path from NODE.", "NODE");
  // Hidden from the help text, and by the same flag kept out of the names suggested for a mistyped
  // option, since users are meant to write --path=NODE.
  pathFrom.setFlags(QCommandLineOption::HiddenFromHelp);
  const QCommandLineOption quiet({"q", "quiet"}, "Print nothing but errors.");
  const QCommandLineOption noDist(
      "no-dist", "Read no edge attribute as weights: every edge weighs --default-dist.");
  const QCommandLineOption nodeWeight(
      "node-weight", "Use the numeric node attribute NAME as each node's own weight.", "NAME");
  const QCommandLineOption defaultNodeWeight(
      "default-node-weight", "Weight of a node without a value of its own (default 0).", "X");
  const QCommandLineOption reverse(
      "reverse", "Compute on the reversed graph: the heaviest path ending at each node; with "
                 "--schedule, edges lead from a step to the steps it needs.");
  const QCommandLineOption condense(
      "condense", "Make each group of nodes on cycles one node, and give its value to each.");
  const QCommandLineOption schedule(
      "schedule", "Write the critical-path schedule (durations from --node-weight): CSV, JSON, "
                  "or a Gantt chart in SVG.");
  const QCommandLineOption workers(
      "workers",
      "With the schedule (implied), also schedule the steps on N workers, the "
      "longest remaining chain first: start, finish and worker per step.",
      "N");
  const QCommandLineOption hideMilestones(
      "hide-milestones", "Leave the steps that take no time (sources, phony targets) out of the "
                         "Gantt chart of --schedule.");
  const QCommandLineOption nodeName(
      "node-name", "Show each node by its node attribute ATTR ('id': by its id).", "ATTR");
  const QCommandLineOption svgMaxNodes(
      "svg-max-nodes", "Draw the whole graph up to N nodes and 4N edges (default 2000).", "N");
  const QCommandLineOption delimiter(
      "delimiter",
      "CSV: fields are separated by C (one character, or 'tab'); by default the "
      "header tells: tab, else the most frequent of , ; |.",
      "C");
  const QCommandLineOption source("source",
                                  "CSV: the edges' sources are in column COL "
                                  "(default: the first).",
                                  "COL");
  const QCommandLineOption target("target",
                                  "CSV: the edges' targets are in column COL "
                                  "(default: the second); a row with an empty target "
                                  "is a node without edges.",
                                  "COL");
  const QCommandLineOption noHeader(
      "no-header", "CSV: the first row is an edge, not a header: source, target and an "
                   "optional weight.");
  const QCommandLineOption threads(
      "threads",
      "Read, prepare the graph and write with N threads (default: one per core); the "
      "plug-in runs on one.",
      "N");
  // How numbers are written.
  const QCommandLineOption digits(
      "digits",
      "Write every number with N significant digits (1 to 17), or 'exact': the shortest "
      "form that reads back as the same number. Default: exact in CSV, JSON, GraphML and "
      "DOT, 15 in the path and the notes, 6 in an SVG drawing or Gantt chart.",
      "N");
  // The list is walked twice: once to register the options with the parser and once, after a
  // failed parse, to collect the long names that a mistyped one is compared with. It holds
  // pointers, so the options must outlive it.
  const std::initializer_list<const QCommandLineOption *> all{
      &help,     &version,  &list,        &plugins,   &inputFormat, &output,
      &format,   &dist,     &defaultDist, &noDist,    &nodeWeight,  &defaultNodeWeight,
      &reverse,  &condense, &schedule,    &result,    &path,        &pathFrom,
      &quiet,    &nodeName, &svgMaxNodes, &delimiter, &source,      &target,
      &noHeader, &threads,  &digits,      &workers};
  for (const QCommandLineOption *option : all)
    parser.addOption(*option);
  parser.addOption(hideMilestones);
  // A node table beside the input.
  const QCommandLineOption nodes(
      "nodes",
      "Join the node attributes of the CSV or TSV table FILE (with a header row) by node id: "
      "each column but the ids becomes a node attribute, for --node-weight, --schedule and "
      "the names; an id no edge names is a node without edges.",
      "FILE");
  const QCommandLineOption nodeId("node-id",
                                  "The column of --nodes that holds the node ids "
                                  "(default: the first).",
                                  "COL");
  parser.addOption(nodes);
  parser.addOption(nodeId);
  // The unit of a schedule's durations and lags.
  const QCommandLineOption timeUnit(
      "time-unit",
      "The unit of the schedule's times, any NAME (min, h, d, wk, ...): the Gantt chart's axis "
      "names it. A trace (--format trace, -o NAME.trace.json) takes ms, s, min, h and d as "
      "they are, and one unit as one second for any other NAME or without it.",
      "NAME");
  parser.addOption(timeUnit);
  // The columns of a task table, when not called ID, Duration and Predecessors.
  const QCommandLineOption taskId("task-id", "Task table: the column of the task ids.", "COL");
  const QCommandLineOption duration("duration", "Task table: the column of the durations.", "COL");
  const QCommandLineOption predecessors(
      "predecessors", "Task table: the column of the predecessors (read as one when given).",
      "COL");
  parser.addOption(taskId);
  parser.addOption(duration);
  parser.addOption(predecessors);
  // These two calls only describe the arguments in the help text; Qt does not enforce their
  // number, which is why it is checked by hand after parsing.
  parser.addPositionalArgument("ALGORITHM", "The plug-in to run, e.g. Vessom.");
  parser.addPositionalArgument("INPUT", "The graph file ('-': standard input).");

  // Not QCoreApplication::arguments(): it decodes with the locale and turns each byte that
  // is not UTF-8 into U+FFFD, so a file name with one would name another file.
  QStringList arguments;
  // The program's name at index 0 goes in too, because parse() skips the first entry.
  for (int i = 0; i < argc; ++i)
    arguments.push_back(argumentText(argv[i]));
  // Rewrites --path=NODE, so that '--path=7' arrives as '--path-from=7' while a bare '--path'
  // stays a flag without a value.
  for (int i = 1; i < arguments.size(); ++i) {
    // Everything after '--' is positional, so a file that is really called '--path=x' must keep
    // its name.
    if (arguments[i] == "--")
      break;
    // The 7 is the length of "--path=", so only the node's name is carried over, and it may itself
    // contain an equals sign.
    if (arguments[i].startsWith("--path="))
      arguments[i] = "--path-from=" + arguments[i].mid(7);
  }
  // parse() reports failure to the caller, where Qt's process() would print its own message and
  // end the program. This leaves the wording and the exit status to this program.
  if (!parser.parse(arguments)) {
    // Unknown options are handled apart from other failures because their names are at hand and
    // can be compared with the known ones. Only the first is reported.
    if (!parser.unknownOptionNames().isEmpty()) {
      const std::string typed = local(parser.unknownOptionNames().first());
      std::vector<std::string> known;
      for (const QCommandLineOption *option : all)
        if (!(option->flags() & QCommandLineOption::HiddenFromHelp) &&
            option->names().last().size() > 1)
          known.push_back(local(option->names().last()));
      // Puts back the dashes that Qt strips from the name: a single character is shown as '-x',
      // anything longer as '--xyz'.
      const std::string dashes = typed.size() > 1 ? "--" : "-";
      error = "unknown option '" + dashes + typed + "'";
      // An empty answer means no known name was close enough, and the message then ends without a
      // suggestion.
      const std::string near = closestName(typed, known);
      if (!near.empty())
        error += "; did you mean --" + near + "?";
      return ParseResult::Error;
    }
    // Qt's own messages ("Missing value after '--dist'.") in the form of the others.
    error = local(parser.errorText());
    // With this and the next step, "Missing value after '--dist'." becomes "missing value after
    // '--dist'", without the capital and the full stop. Both test for an empty text first, as
    // neither [0] nor back() would hold a character then.
    if (!error.empty() && error[0] >= 'A' && error[0] <= 'Z')
      error[0] = static_cast<char>(error[0] - 'A' + 'a');
    if (!error.empty() && error.back() == '.')
      error.pop_back();
    return ParseResult::Error;
  }
  // Help and version come before the positional arguments are counted, so that 'quarn-run --help'
  // works without an ALGORITHM and INPUT. With both options given, help wins.
  if (parser.isSet(help)) {
    // The usage line names the program as it is known, not by the path that started it.
    QString text = parser.helpText();
    // Replaces everything before " [options]", which is Qt's own "Usage: " and the path in
    // argv[0].
    text.replace(0, text.indexOf(" [options]"), "Usage: quarn-run");
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return ParseResult::Done;
  }
  if (parser.isSet(version)) {
    std::printf("quarn-run %s\n", QUARN_RUN_VERSION);
    return ParseResult::Done;
  }

  // The folders are kept in the order given, one entry for each --plugins.
  for (const QString &folder : parser.values(plugins))
    options.pluginFolders.push_back(local(folder));
  options.quiet = parser.isSet(quiet);
  options.list = parser.isSet(list);
  const QStringList positional = parser.positionalArguments();
  // Listing needs only the plug-in folders and the quiet flag, which are read above. It returns
  // here, so the options below are neither read nor checked with --list.
  if (options.list) {
    if (!positional.isEmpty()) {
      error = "--list takes no ALGORITHM or INPUT";
      return ParseResult::Error;
    }
    return ParseResult::Run;
  }
  // From here on exactly two positional arguments are needed; each wrong count gets the message
  // that fits it best.
  if (positional.size() != 2) {
    // As --path takes no separate value, '--path 7 Vessom g.csv' leaves three positional
    // arguments, 7 among them. That case gets a hint at the spelling with '='.
    if (positional.size() == 3 && parser.isSet(path))
      error = "too many arguments; to start the path at a node, write --path=NODE";
    else if (positional.isEmpty())
      error = "missing ALGORITHM and INPUT";
    else if (positional.size() == 1)
      error = missingArgument(local(positional[0]));
    else
      error = "too many arguments";
    return ParseResult::Error;
  }
  options.algorithm = local(positional[0]);
  options.input = local(positional[1]);

  // Three sources for the format, the strongest first: --input-format, then the extension, then
  // the first bytes of the input. inputFormatOfPath() is called inside a condition but also stores
  // the format it finds.
  if (parser.isSet(inputFormat)) {
    const std::string name = lower(local(parser.value(inputFormat)));
    if (!inputFormatNamed(name, options.inputFormat)) {
      error = "unknown input format '" + name + "' (" + InputFormatNames + ")";
      return ParseResult::Error;
    }
    // Records that CSV or TSV was asked for by name, which an extension alone does not set.
    options.csvNamed =
        options.inputFormat == InputFormat::Csv || options.inputFormat == InputFormat::Tsv;
  } else if (options.input == "-" || !inputFormatOfPath(options.input, options.inputFormat)) {
    // Standard input has no name to go by, and an unknown extension tells nothing, so the bytes
    // have to decide.
    options.sniffInput = true;
  } else if (genericInputExtension(options.input)) {
    // The extension did give a format, but one too general to rely on: the bytes are looked at all
    // the same, with the edge list as the preferred reading.
    options.sniffInput = options.preferEdgeList = true;
  }

  options.outputPath = local(parser.value(output));
  // An option that is absent also has an empty value, so isSet() is what tells a wrong -o "" from
  // no -o at all. After this check an empty outputPath means standard output.
  if (parser.isSet(output) && options.outputPath.empty()) {
    error = "-o needs a file name";
    return ParseResult::Error;
  }
  if (options.outputPath == "-") // the usual name of standard output
    options.outputPath.clear();
  // Read before the folder check below, whose message proposes a file name ending in the chosen
  // format.
  if (parser.isSet(format)) {
    const std::string name = lower(local(parser.value(format)));
    if (!outputFormatNamed(name, options.outputFormat)) {
      error = "unknown output format '" + name + "' (" + OutputFormatNames + ")";
      return ParseResult::Error;
    }
  }
  // Caught before the extension is looked at, so that '-o results/' is told it is a folder and not
  // that its format is unknown.
  if (isFolderName(options.outputPath)) {
    const std::string shown = displayText(options.outputPath);
    error = "-o " + shown + " is a folder; name a file in it, as " + shown +
            (shown.back() == '/' ? "values." : "/values.") + formatName(options.outputFormat);
    return ParseResult::Error;
  }
  // An explicit --format wins over the extension, so '--format json -o values.txt' is accepted.
  // Standard output without --format keeps the default set in RunOptions.
  if (!parser.isSet(format) && !options.outputPath.empty() &&
      !outputFormatOfPath(options.outputPath, options.outputFormat)) {
    error = "cannot tell the format of " + options.outputPath +
            " from its extension (.csv, .json, .graphml, .dot, .gv, .svg, .png, .pdf or .html); "
            "give --format " +
            OutputFormatNames;
    return ParseResult::Error;
  }

  // The field stays unset without --dist, which is different from an empty name: unset leaves the
  // choice of attribute open, and empty is refused.
  if (parser.isSet(dist)) {
    options.dist = local(parser.value(dist));
    if (options.dist->empty()) {
      error = "--dist needs an attribute name";
      return ParseResult::Error;
    }
  }
  if (parser.isSet(defaultDist) &&
      !parseFiniteNumber(local(parser.value(defaultDist)), options.defaultDist)) {
    error = "--default-dist needs a finite number, not '" + local(parser.value(defaultDist)) + "'";
    return ParseResult::Error;
  }
  // Kept beside the number so that an explicit '--default-dist 0' can be told from the default of
  // 0.
  options.defaultDistGiven = parser.isSet(defaultDist);
  options.resultName = parser.isSet(result) ? local(parser.value(result)) : options.algorithm;
  if (options.resultName.empty()) {
    error = "--result needs a name";
    return ParseResult::Error;
  }
  if (parser.isSet(delimiter) &&
      !delimiterNamed(local(parser.value(delimiter)), options.delimiter)) {
    error = "--delimiter needs one character other than a quote or a line end, or 'tab'; not '" +
            local(parser.value(delimiter)) + "'";
    return ParseResult::Error;
  }
  // Pairs each option with the field it fills, so that one loop serves both. The pointers lead
  // into options, so the assignment in the loop writes straight to the result.
  const std::pair<const QCommandLineOption *, std::string *> columns[] = {
      {&source, &options.sourceColumn}, {&target, &options.targetColumn}};
  for (const auto &[option, column] : columns) {
    if (!parser.isSet(*option))
      continue;
    *column = local(parser.value(*option));
    // An empty name has to be refused because an empty field means "not given" to the checks
    // further down.
    if (column->empty()) {
      error = "--" + local(option->names().first()) + " needs a column name";
      return ParseResult::Error;
    }
  }
  const std::pair<const QCommandLineOption *, std::string *> taskColumns[] = {
      {&taskId, &options.taskIdColumn},
      {&duration, &options.durationColumn},
      {&predecessors, &options.predecessorsColumn}};
  for (const auto &[option, column] : taskColumns) {
    if (!parser.isSet(*option))
      continue;
    *column = local(parser.value(*option));
    if (column->empty()) {
      error = "--" + local(option->names().first()) + " needs a column name";
      return ParseResult::Error;
    }
    // A column of a task table, which is CSV or TSV; from standard input told by its bytes.
    const InputFormat f = options.inputFormat;
    // Applies only when the format is already settled: --task-id with plan.gml is refused here,
    // while input whose bytes are still to be looked at passes.
    if (!options.sniffInput && f != InputFormat::Csv && f != InputFormat::Tsv &&
        f != InputFormat::Tasks) {
      error = "--" + local(option->names().first()) + " names a column of a task table, which " +
              "is CSV or TSV, not " + formatName(f);
      return ParseResult::Error;
    }
  }
  options.noHeader = parser.isSet(noHeader);
  // Without a header there are no column names to look up, so the two ways of finding the ends of
  // an edge exclude each other.
  if (options.noHeader && (parser.isSet(source) || parser.isSet(target))) {
    error = "--source and --target name columns of the header; with --no-header the first "
            "column is the source and the second the target";
    return ParseResult::Error;
  }
  if (parser.isSet(nodes)) {
    options.nodesPath = local(parser.value(nodes));
    if (options.nodesPath.empty()) {
      error = "--nodes needs a file";
      return ParseResult::Error;
    }
    // Standard input can be read through only once, so the table and the graph cannot both come
    // from it.
    if (options.nodesPath == "-" && options.input == "-") {
      error = "--nodes and INPUT cannot both be standard input";
      return ParseResult::Error;
    }
  }
  if (parser.isSet(nodeId)) {
    options.nodeIdColumn = local(parser.value(nodeId));
    // Relies on nodesPath having been set just above. When both things are wrong, the missing
    // --nodes is reported first.
    if (options.nodeIdColumn.empty() || options.nodesPath.empty()) {
      error = options.nodesPath.empty() ? "--node-id names a column of --nodes, which is not given"
                                        : "--node-id needs a column name";
      return ParseResult::Error;
    }
  }
  if (parser.isSet(threads)) {
    bool ok = false;
    const unsigned int count = parser.value(threads).toUInt(&ok);
    // toUInt() gives 0 when it fails, and a typed 0 parses well but is no number of threads; ok
    // and count cover both. Text such as '-2' or '1.5' fails to parse.
    if (!ok || count == 0 || count > 1024) {
      error = "--threads needs a whole number from 1 to 1024, not '" +
              local(parser.value(threads)) + "'";
      return ParseResult::Error;
    }
    options.threads = count;
  }
  options.path = parser.isSet(path) || parser.isSet(pathFrom);
  if (parser.isSet(pathFrom))
    options.pathFrom = local(parser.value(pathFrom));
  // With --path and no file, standard output carries the path, so --format speaks of the path and
  // only JSON makes sense. With -o FILE it speaks of the values in the file instead, and the path
  // stays text. '-o -' counts as no file, since its path was cleared above.
  if (options.path && parser.isSet(format) && options.outputPath.empty()) {
    if (options.outputFormat != OutputFormat::Json) {
      error = "--path prints the path on standard output as text or, with --format json, as "
              "JSON; give -o FILE for the values";
      return ParseResult::Error;
    }
    options.pathAsJson = true;
  }
  if (parser.isSet(nodeName)) {
    options.nodeName = local(parser.value(nodeName));
    if (options.nodeName->empty()) {
      error = "--node-name needs an attribute name, or 'id' for the ids";
      return ParseResult::Error;
    }
  }
  if (parser.isSet(svgMaxNodes)) {
    const std::string text = local(parser.value(svgMaxNodes));
    double number = 0;
    // The number is read as a double, so whole values have to be told by comparing with floor():
    // 2.5 is refused. The upper limit also keeps the cast below in range, as 1000000000 fits in 32
    // bits.
    if (!parseFiniteNumber(text, number) || number < 1 || number > 1e9 ||
        number != std::floor(number)) {
      error = "--svg-max-nodes needs a whole number from 1 to 1000000000, not '" + text + "'";
      return ParseResult::Error;
    }
    options.svgMaxNodes = static_cast<unsigned int>(number);
  }

  if (parser.isSet(digits)) {
    const std::string text = local(parser.value(digits));
    double number = 0;
    // 'exact' is accepted in any case and stored as a marker value in the same field as the count.
    // 17 digits are enough to give back any double exactly, so more would add nothing.
    if (lower(text) == "exact") {
      options.digits = ExactDigits;
    } else if (parseFiniteNumber(text, number) && number >= 1 && number <= MaxDigits &&
               number == std::floor(number)) {
      options.digits = static_cast<int>(number);
    } else {
      error = "--digits needs a whole number from 1 to 17, or 'exact'; not '" + text + "'";
      return ParseResult::Error;
    }
  }

  options.noDist = parser.isSet(noDist);
  // Needs options.dist, which was read further up, so this check cannot move before it.
  if (options.noDist && options.dist) {
    error = "--no-dist and --dist NAME contradict each other";
    return ParseResult::Error;
  }
  if (parser.isSet(nodeWeight)) {
    options.nodeWeight = local(parser.value(nodeWeight));
    if (options.nodeWeight->empty()) {
      error = "--node-weight needs an attribute name";
      return ParseResult::Error;
    }
  }
  if (parser.isSet(defaultNodeWeight)) {
    const std::string text = local(parser.value(defaultNodeWeight));
    // The number is checked first and its need for --node-weight second, so a bad number is
    // reported even when both are wrong. The --node-weight option must have been read by now.
    if (!parseFiniteNumber(text, options.defaultNodeWeight)) {
      error = "--default-node-weight needs a finite number, not '" + text + "'";
      return ParseResult::Error;
    }
    if (!options.nodeWeight) {
      error = "--default-node-weight goes with --node-weight NAME";
      return ParseResult::Error;
    }
  }
  options.reverse = parser.isSet(reverse);
  options.condense = parser.isSet(condense);
  options.schedule = parser.isSet(schedule);
  if (parser.isSet(workers)) {
    // A whole number of workers; the list schedule comes with the schedule it extends.
    const std::string text = local(parser.value(workers));
    double number = 0;
    // The limit is tested before the cast to unsigned int, whose result would be undefined for a
    // number out of its range.
    if (!parseFiniteNumber(text, number) || number < 1 || number != std::floor(number) ||
        number > 1e6) {
      error = "--workers needs a whole number from 1 to 1000000, not '" + text + "'";
      return ParseResult::Error;
    }
    options.workers = static_cast<unsigned int>(number);
    // Must come after options.schedule is set from its own flag above, or that assignment would
    // undo it.
    options.schedule = true;
  }
  if (parser.isSet(timeUnit)) {
    options.timeUnit = local(parser.value(timeUnit));
    // An empty unit would look like none to checkScheduleOptions(), which tests timeUnit for being
    // empty.
    if (options.timeUnit.empty()) {
      error = "--time-unit needs the name of a unit (min, h, d, ...)";
      return ParseResult::Error;
    }
  }
  // A task table is recognised here by its named format or by any of its column options. A table
  // that shows itself only when read is not covered, as its kind is not known yet.
  if ((options.noHeader || !options.sourceColumn.empty() || !options.targetColumn.empty()) &&
      (options.inputFormat == InputFormat::Tasks || !options.taskIdColumn.empty() ||
       !options.durationColumn.empty() || !options.predecessorsColumn.empty())) {
    error = "--no-header, --source and --target are for CSV edge lists, not task tables";
    return ParseResult::Error;
  }
  // Has to happen before the check below: '--task-id Key --time-unit d' is valid without
  // --schedule only because the schedule is switched on here.
  if (options.inputFormat == InputFormat::Tasks || !options.taskIdColumn.empty() ||
      !options.durationColumn.empty() || !options.predecessorsColumn.empty())
    options.schedule = true; // a task table is a plan
  // A CSV or TSV file may turn out a task table, scheduled without --schedule: the options
  // that go with a schedule are checked once it is read.
  const bool maybeTasks = options.sniffInput || options.inputFormat == InputFormat::Csv ||
                          options.inputFormat == InputFormat::Tsv;
  // For plan.csv with --time-unit and no --schedule the answer waits for the header, so this is
  // false. For graph.gml, which cannot be a task table, it is true and the same options fail at
  // once.
  options.scheduleChecked = options.schedule || !maybeTasks;
  if (options.scheduleChecked &&
      !checkScheduleOptions(options, error, options.inputFormat == InputFormat::Tasks))
    return ParseResult::Error;
  // Only the Gantt chart draws milestones; a task table is scheduled without --schedule.
  options.hideMilestones = parser.isSet(hideMilestones);
  return ParseResult::Run;
}

} // namespace qrun
