// The file formats of the inputs and outputs, their names and the extensions of their files.
#include "Formats.h"

namespace qrun {

namespace {

/// The extension of the file name, lower case, without the dot; empty when it has none.
std::string extension(const std::string &path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "runs.v2/graph" has no extension. A
  // name ending in a dot gives an empty one as well.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "";
  std::string text = path.substr(dot + 1);
  // Only ASCII letters are lowered, so the result does not depend on the locale.
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

} // namespace

// The extern declarations in the header give these constants external linkage, which a const at
// namespace scope would otherwise lack. The lists are separate from the switches below, so a new
// format has to be added to both.
const char *const InputFormatNames = "graphml, csv, tsv, edgelist, dot, gml, gexf, json or tasks";
const char *const OutputFormatNames = "csv, json, graphml, dot, svg, png, pdf, trace or html";

// Each name returned is one that inputFormatNamed maps back to the same format.
const char *formatName(InputFormat format) {
  switch (format) {
  case InputFormat::GraphML:
    return "graphml";
  case InputFormat::Csv:
    return "csv";
  case InputFormat::Tsv:
    return "tsv";
  case InputFormat::EdgeList:
    return "edgelist";
  case InputFormat::Dot:
    return "dot";
  case InputFormat::Gml:
    return "gml";
  case InputFormat::Gexf:
    return "gexf";
  case InputFormat::Json:
    return "json";
  case InputFormat::Tasks:
    return "tasks";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

const char *formatName(OutputFormat format) {
  switch (format) {
  case OutputFormat::Csv:
    return "csv";
  case OutputFormat::Json:
    return "json";
  case OutputFormat::GraphML:
    return "graphml";
  case OutputFormat::Dot:
    return "dot";
  case OutputFormat::Svg:
    return "svg";
  case OutputFormat::Png:
    return "png";
  case OutputFormat::Pdf:
    return "pdf";
  case OutputFormat::Trace:
    return "trace";
  case OutputFormat::Html:
    return "html";
  }
  return "";
}

// The comparison is case sensitive, so "CSV" fails unless the caller lowers it, as extension does.
// On failure format is left untouched.
bool inputFormatNamed(std::string_view name, InputFormat &format) {
  if (name == "graphml" || name == "xml")
    format = InputFormat::GraphML;
  else if (name == "csv")
    format = InputFormat::Csv;
  else if (name == "tsv")
    format = InputFormat::Tsv;
  else if (name == "edgelist" || name == "txt" || name == "edges" || name == "el" || name == "ncol")
    format = InputFormat::EdgeList;
  else if (name == "dot" || name == "gv")
    format = InputFormat::Dot;
  else if (name == "gml")
    format = InputFormat::Gml;
  else if (name == "gexf")
    format = InputFormat::Gexf;
  else if (name == "json")
    format = InputFormat::Json;
  else if (name == "tasks")
    format = InputFormat::Tasks;
  else
    return false;
  return true;
}

// The aliases differ from the input ones: "xml" names GraphML for reading but is refused here.
bool outputFormatNamed(std::string_view name, OutputFormat &format) {
  if (name == "csv")
    format = OutputFormat::Csv;
  else if (name == "json")
    format = OutputFormat::Json;
  else if (name == "graphml")
    format = OutputFormat::GraphML;
  else if (name == "dot" || name == "gv")
    format = OutputFormat::Dot;
  else if (name == "svg")
    format = OutputFormat::Svg;
  else if (name == "png")
    format = OutputFormat::Png;
  else if (name == "pdf")
    format = OutputFormat::Pdf;
  else if (name == "trace")
    format = OutputFormat::Trace;
  else if (name == "html" || name == "htm")
    format = OutputFormat::Html;
  else
    return false;
  return true;
}

bool inputFormatOfPath(const std::string &path, InputFormat &format) {
  const std::string outer = extension(path);
  // One suffix is removed with its dot: "g.GML.gz" has 8 characters, and 8 - 2 - 1 leaves "g.GML",
  // hence "gml". A second layer is not looked through, so "a.csv.gz.xz" names no format.
  if (outer == "gz" || outer == "xz")
    return inputFormatNamed(extension(path.substr(0, path.size() - outer.size() - 1)), format);
  return inputFormatNamed(outer, format);
}

bool genericInputExtension(const std::string &path) {
  std::string outer = extension(path);
  if (outer == "gz" || outer == "xz")
    outer = extension(path.substr(0, path.size() - outer.size() - 1));
  // Other edge list extensions, such as "edges", give false, although inputFormatOfPath maps them
  // and "txt" to the same format.
  return outer == "txt";
}

bool outputFormatOfPath(const std::string &path, OutputFormat &format) {
  // plan.trace.json is a trace, as the profilers' files are named.
  const std::string outer = extension(path);
  // This must precede the plain lookup, which would take "plan.trace.json" for JSON. Cutting 5
  // characters leaves "plan.trace", whose extension decides. Compression suffixes are not looked
  // through for outputs, so "out.csv.gz" gives false.
  if (outer == "json" && extension(path.substr(0, path.size() - outer.size() - 1)) == "trace") {
    format = OutputFormat::Trace;
    return true;
  }
  return outputFormatNamed(outer, format);
}

} // namespace qrun
