// The outputs of quarn-run: checks common to all, the CSV and JSON tables, and the choice.
#include "Writers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GanttChart.h"
#include "Raster.h"
#include "Report.h"
#include "Text.h"
#include "Threads.h"
#include "TraceWriter.h"

namespace qrun {

namespace {

/// The first text of the graph that fails ok, described for a message; empty when all pass.
/// GraphML carries every attribute; the other formats only the ids.
template <typename Ok>
std::string firstBadText(const Results &results, bool withAttributes, Ok ok) {
  const GraphDocument &doc = results.document;
  // Texts are tested in a fixed order and the first failure returns, so one message names one
  // culprit. displayText is applied to the name in each message because the name itself may be the
  // bad text.
  for (size_t i = 0; i < doc.nodeNames.size(); ++i)
    if (!ok(doc.nodeNames[i]))
      return "node '" + displayText(doc.nodeNames[i]) + "'";
  for (const std::string_view name : doc.shownNames)
    if (!ok(name))
      return "node name '" + displayText(name) + "'";
  // Formats that carry only the names stop here; what follows is tested for GraphML alone.
  if (!withAttributes)
    return "";
  if (!ok(doc.graphId))
    return "graph id '" + displayText(doc.graphId) + "'";
  for (const std::string_view name : doc.edgeNames)
    if (!ok(name))
      return "edge '" + displayText(name) + "'";
  for (const Attribute &attribute : doc.attributes) {
    // Built before the tests because both messages below use it: alone for the attribute's own
    // texts, and after "a value of" for its values.
    std::string what = "attribute '" + displayText(attribute.name) + "'";
    if (!ok(attribute.name) || !ok(attribute.keyId) || !ok(attribute.type) ||
        !ok(attribute.defaultText.value_or("")))
      return what;
    bool valuesOk = true;
    // The callback returns nothing to visit, so it cannot ask for a stop. Instead valuesOk stays
    // false once a text has failed, and ok is not called again for the remaining values.
    const auto check = [&](std::size_t, std::string_view text) { valuesOk = valuesOk && ok(text); };
    attribute.values.visit(check);
    attribute.nodeValues.visit(check);
    if (!valuesOk)
      return "a value of " + what;
    for (const auto &[name, value] : attribute.extra)
      if (!ok(name) || !ok(value))
        return what;
  }
  for (const auto &[name, value] : doc.rootAttributes)
    if (!ok(name) || !ok(value))
      return "root attribute '" + displayText(name) + "'";
  for (const auto &data : doc.graphData)
    if (!ok(data.first) || !ok(data.second))
      return "graph data '" + displayText(data.first) + "'";
  if (!ok(results.resultName))
    return "result name '" + displayText(results.resultName) + "'";
  return "";
}

} // namespace

// Meant to run before anything is written: it has no sink and only reads results, so a refusal
// costs no partial output. The format picks the test, isUtf8 for JSON texts and isXmlText where
// the text ends up in XML.
bool checkWritable(const Results &results, OutputFormat format, std::string &error) {
  const char *language = nullptr;
  std::string bad;
  switch (format) {
  // CSV is written without any test of its texts, so names that are not UTF-8 pass through to it.
  case OutputFormat::Csv:
    return true;
  case OutputFormat::Json:
    language = "JSON";
    bad = firstBadText(results, false, isUtf8);
    break;
  case OutputFormat::GraphML:
    language = "GraphML";
    bad = firstBadText(results, true, isXmlText);
    break;
  case OutputFormat::Trace:
    language = "JSON";
    bad = firstBadText(results, false, isUtf8);
    break;
  case OutputFormat::Dot:
  case OutputFormat::Svg:
  case OutputFormat::Png:
  case OutputFormat::Pdf:
  case OutputFormat::Html:
    // Labels go to Graphviz as HTML-like labels, which it parses as XML.
    language = format == OutputFormat::Dot   ? "DOT"
               : format == OutputFormat::Svg ? "SVG"
               : format == OutputFormat::Png ? "PNG"
               : format == OutputFormat::Pdf ? "PDF"
                                             : "HTML";
    bad = firstBadText(results, false, isXmlText);
    break;
  }
  // bad already says what kind of text failed, so the message reads like: cannot write node 'x' in
  // DOT.
  if (!bad.empty()) {
    error = "cannot write " + bad + " in " + language + ": it is not UTF-8 text" +
            (format == OutputFormat::Json ? "" : " without control characters");
    return false;
  }
  // The result joins the GraphML as a node attribute under resultName, so a node attribute of that
  // name would clash with it.
  if (format == OutputFormat::GraphML) {
    for (const Attribute &attribute : results.document.attributes) {
      // Domain::All counts because it covers nodes too; an attribute of another domain may share
      // the result's name.
      if ((attribute.domain == Domain::Node || attribute.domain == Domain::All) &&
          attribute.name == results.resultName) {
        error = results.document.path + " already has a node attribute '" +
                displayText(attribute.name) + "'; name the result with --result NAME";
        return false;
      }
    }
  }
  return true;
}

// The order of the tests matters. HTML goes first because the report holds both the graph and the
// schedule; then a schedule takes over every other format; the switch is left with the values of a
// plain run.
bool writeResults(const Results &results, OutputFormat format, Sink &out, std::string &error) {
  if (format == OutputFormat::Html)
    return writeReport(results, out, error);
  if (results.schedule != nullptr)
    return writeSchedule(results, format, out, error);
  switch (format) {
  case OutputFormat::Csv:
    writeCsv(results, out);
    return true;
  case OutputFormat::Json:
    writeJson(results, out);
    return true;
  case OutputFormat::GraphML:
    writeGraphML(results, out);
    return true;
  case OutputFormat::Dot:
    writeDot(results, out);
    return true;
  case OutputFormat::Svg:
    return writeSvg(results, out, error);
  case OutputFormat::Png:
    // PNG and PDF use writeSvg as well, with the last argument naming the Graphviz renderer that
    // replaces SVG. librsvg is used only for Gantt charts.
    return writeSvg(results, out, error, "png:cairo");
  case OutputFormat::Pdf:
    return writeSvg(results, out, error, "pdf:cairo");
  // Reached only without a schedule, since writeSchedule handles the trace when there is one.
  case OutputFormat::Trace:
    error = "a trace is written of a schedule: add --schedule";
    return false;
  case OutputFormat::Html:
    break; // the report, written above
  }
  return false;
}

// Needs results.schedule to be set: the cases dereference it without a test, and both writeResults
// and writeReport look for null before calling.
bool writeSchedule(const Results &results, OutputFormat format, Sink &out, std::string &error) {
  const GraphDocument &doc = results.document;
  const int digits = results.digits.value_or(ExactDigits);
  switch (format) {
  case OutputFormat::Csv:
    writeScheduleCsv(doc, *results.schedule, out, digits);
    return true;
  case OutputFormat::Json:
    writeScheduleJson(doc, *results.schedule, out, digits, results.timeUnit);
    return true;
  case OutputFormat::Svg:
  case OutputFormat::Png:
  case OutputFormat::Pdf: {
    GanttOptions chart;
    // The chart falls back to DrawingDigits, while the tables fall back to ExactDigits; digits
    // given by the user override both.
    chart.digits = results.digits.value_or(DrawingDigits);
    chart.hideMilestones = results.hideMilestones;
    chart.unit = results.timeUnit;
    // The chart asks for names by node; the callback makes an owned string of the shown name. It
    // holds doc by reference, so it may be used only during this call.
    const auto name = [&doc](qrn::node n) { return std::string(doc.shownName(n.id)); };
    if (format == OutputFormat::Svg) {
      appendGanttSvg(out.text, *doc.graph, *results.schedule, name, chart);
      return true;
    }
    // The picture is the SVG chart's, drawn by librsvg.
    std::string svg;
    appendGanttSvg(svg, *doc.graph, *results.schedule, name, chart);
    if (appendSvgPicture(out.text, svg, format, error))
      return true;
    // The inner reason is kept at the end, as in: cannot draw the Gantt chart as PNG: the picture
    // is 40000 x 600 pixels, more than a PNG can hold.
    error = "cannot draw the Gantt chart as " +
            std::string(format == OutputFormat::Png ? "PNG" : "PDF") + ": " + error;
    return false;
  }
  case OutputFormat::Trace:
    writeScheduleTrace(doc, *results.schedule, out, results.timeUnit);
    return true;
  // These formats have no schedule form and fall to the error below. The cases are listed rather
  // than left to a default, so a compiler can warn when a new format is not handled.
  case OutputFormat::GraphML:
  case OutputFormat::Dot:
  case OutputFormat::Html:
    break;
  }
  error = std::string("a schedule is written as CSV, JSON, a Gantt chart (SVG, PNG or PDF) or a "
                      "trace, not ") +
          formatName(format);
  return false;
}

namespace {

/// Appends row(text, i) for i < rows to out, in order. Formatting the numbers is most of a
/// writer's time, so blocks of rows are formatted on several threads at once and appended
/// as each group of blocks is done, which keeps the memory to a few blocks per thread.
template <typename Row>
void appendRows(std::size_t rows, unsigned int threads, Sink &out, const Row &row) {
  // 16384 rows to a block, enough work to outweigh the cost of handing it to a thread.
  constexpr std::size_t blockRows = std::size_t(1) << 14;
  // Zero threads means one per available core.
  if (threads == 0)
    threads = availableCores();
  // Below two full blocks, 32768 rows, there is too little to share, so the rows go straight to
  // out.
  if (threads == 1 || rows < 2 * blockRows) {
    for (std::size_t i = 0; i < rows; ++i) {
      row(out.text, i);
      out.flushIfFull();
    }
    return;
  }
  std::vector<std::string> blocks(threads);
  // Each turn handles one group of up to threads blocks. With 4 threads and 100000 rows the first
  // group covers rows 0 to 65535 in 4 blocks; the second has 34464 rows left and needs 3 blocks,
  // the last holding 1696 rows.
  for (std::size_t first = 0; first < rows; first += threads * blockRows) {
    // The division rounds up so that a last, partly filled block is counted.
    const std::size_t count =
        std::min<std::size_t>(threads, (rows - first + blockRows - 1) / blockRows);
    // Each call writes only to its own string, so no lock is needed. row runs on several threads
    // at once and must therefore change nothing but the text it is given.
    onThreads(count, [&](std::size_t b) {
      std::string &text = blocks[b];
      // The strings are reused from group to group, so the rows of the group before must go first.
      text.clear();
      const std::size_t begin = first + b * blockRows;
      const std::size_t end = std::min(rows, begin + blockRows);
      for (std::size_t i = begin; i < end; ++i)
        row(text, i);
    });
    // Appending by block number restores the row order, whichever thread finished first.
    for (std::size_t b = 0; b < count; ++b) {
      out.text += blocks[b];
      out.flushIfFull();
    }
  }
}

} // namespace

void writeCsv(const Results &results, Sink &out) {
  const GraphDocument &doc = results.document;
  const bool withIds = doc.shownNamesRepeat;
  const int digits = results.digits.value_or(ExactDigits);
  out.text += withIds ? "node,id,value\n" : "node,value\n";
  // The lambda only reads results and doc and writes to text, as appendRows requires of a row.
  appendRows(doc.nodeNames.size(), results.threads, out, [&](std::string &text, std::size_t i) {
    appendCsvField(text, doc.shownName(i));
    text += ',';
    if (withIds) {
      appendCsvField(text, doc.nodeNames[i]);
      text += ',';
    }
    appendNumber(text, results.values.getNodeValue(qrn::node(static_cast<unsigned int>(i))),
                 digits);
    text += '\n';
  });
}

void writeJson(const Results &results, Sink &out) {
  const GraphDocument &doc = results.document;
  const NameList &names = doc.nodeNames;
  const int digits = results.digits.value_or(ExactDigits);
  out.text += '[';
  appendRows(names.size(), results.threads, out, [&](std::string &text, std::size_t i) {
    // The separator depends on the row number alone, not on what was written before, so a block
    // formatted on another thread still begins with the right comma.
    text += i == 0 ? "\n  {\"node\": " : ",\n  {\"node\": ";
    appendJsonString(text, doc.shownName(i));
    if (doc.shownNamesRepeat) {
      text += ", \"id\": ";
      appendJsonString(text, names[i]);
    }
    text += ", \"value\": ";
    const double value = results.values.getNodeValue(qrn::node(static_cast<unsigned int>(i)));
    if (std::isfinite(value))
      appendNumber(text, value, digits);
    else
      text += "null"; // JSON has no NaN nor infinity
    text += '}';
  });
  // An empty graph gives [] on one line; otherwise the closing bracket follows the last row on a
  // new line.
  out.text += names.empty() ? "]\n" : "\n]\n";
}

} // namespace qrun
