// The file formats of the inputs and outputs, their names and the extensions of their files.
#ifndef QUARN_RUN_FORMATS_H
#define QUARN_RUN_FORMATS_H

#include <string>
#include <string_view>

namespace qrun {

/// Tasks: a CSV or TSV table of tasks with their durations and predecessors.
enum class InputFormat { GraphML, Csv, Tsv, EdgeList, Dot, Gml, Gexf, Json, Tasks };
/// Trace: a schedule in the Trace Event Format (Perfetto, Chromium's trace viewer). Png and
/// Pdf: the pictures that Svg draws (the graph, or a schedule's Gantt chart), rendered.
/// Html: a report that opens in a browser.
enum class OutputFormat { Csv, Json, GraphML, Dot, Svg, Png, Pdf, Trace, Html };

/// The name of a format, as the options take it and GraphDocument::format holds it.
const char *formatName(InputFormat format);
const char *formatName(OutputFormat format);

/// The format of that name or file extension, in lower case: "graphml" or "xml", "csv",
/// "tsv", "edgelist" (or "txt", "edges", "el", "ncol"), "dot" or "gv", "gml", "gexf", "json",
/// "tasks" (a task table, CSV or TSV) (and "svg", "png", "pdf", "trace" and "html" or "htm"
/// for outputs). False for any other.
bool inputFormatNamed(std::string_view name, InputFormat &format);
bool outputFormatNamed(std::string_view name, OutputFormat &format);

/// The format the extension of path names, in any case, looking through a compression
/// suffix (".gml.gz"); false when it names none. This is the only guess from a file name:
/// a format given by the caller wins over it. An output named NAME.trace.json is a trace.
bool inputFormatOfPath(const std::string &path, InputFormat &format);
bool outputFormatOfPath(const std::string &path, OutputFormat &format);

/// The extension of path (through a compression suffix) is .txt, which files of any kind
/// have: their first bytes tell the format, an edge list unless they show another.
bool genericInputExtension(const std::string &path);

/// The names the options take, for messages: "graphml, csv, tsv or dot".
extern const char *const InputFormatNames;
extern const char *const OutputFormatNames;

} // namespace qrun

#endif // QUARN_RUN_FORMATS_H
