// The outputs of quarn-run: the values as CSV or JSON, the graph as GraphML, DOT or a drawing.
#ifndef QUARN_RUN_WRITERS_H
#define QUARN_RUN_WRITERS_H

#include <string>
#include <vector>

#include "Formats.h"
#include "GraphDocument.h"
#include "Output.h"
#include "Results.h"
#include "ScheduleTable.h"

namespace qrun {

/// Whether an SVG drawing of the results shows only part of the graph (svgPartialReason).
bool svgIsPartial(const Results &results);

/// Whether the output can hold the graph's texts: XML and JSON need UTF-8 (XML without
/// most control characters), and the result's GraphML name must not be taken. False with
/// error naming what is wrong, before anything is written.
bool checkWritable(const Results &results, OutputFormat format, std::string &error);

/// Writes the output in format; false with error when Graphviz, librsvg or cairo fail to draw
/// (SVG, PNG and PDF only), and then out holds nothing of the drawing.
bool writeResults(const Results &results, OutputFormat format, Sink &out, std::string &error);

// The writers, each streaming into out. They assume checkWritable() passed.
void writeCsv(const Results &results, Sink &out);
void writeJson(const Results &results, Sink &out);
void writeGraphML(const Results &results, Sink &out);
void writeDot(const Results &results, Sink &out);
/// The drawing of the graph, rendered by Graphviz as renderer ("svg"; "png:cairo" and
/// "pdf:cairo" for its cairo renderer), in a child process.
bool writeSvg(const Results &results, Sink &out, std::string &error, const char *renderer = "svg");
/// The schedule's table (CSV, JSON), Gantt chart (SVG, PNG, PDF) or trace; false with error
/// for the formats that only the graph has.
bool writeSchedule(const Results &results, OutputFormat format, Sink &out, std::string &error);

} // namespace qrun

#endif // QUARN_RUN_WRITERS_H
