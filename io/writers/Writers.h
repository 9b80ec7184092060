// The outputs of quarn-run: the values as CSV or JSON, the graph as GraphML, DOT or SVG.
#ifndef QUARN_RUN_WRITERS_H
#define QUARN_RUN_WRITERS_H

#include <string>
#include <vector>

#include "Formats.h"
#include "GraphDocument.h"
#include "Output.h"
#include "ScheduleTable.h"

namespace qrun {

/// Above this many nodes an SVG drawing shows only the heaviest path and the nodes one edge
/// away from it: Graphviz takes minutes and gigabytes to lay out 10^5 nodes.
constexpr unsigned int DefaultSvgMaxNodes = 2000;

/// What a run produced, as the writers need it.
struct Results {
  const GraphDocument &document;
  const qrn::DoubleProperty &weights;  ///< "dist"
  const qrn::DoubleProperty &values;   ///< one per node
  std::string resultName;              ///< the result's attribute name in GraphML
  std::vector<qrn::edge> heaviestPath; ///< drawn bold in DOT and SVG
  qrn::node pathStart;                 ///< where that path starts; invalid for no nodes
  /// A critical-path schedule, by node id: then CSV and JSON are its table, and SVG its
  /// Gantt chart.
  const Schedule *schedule = nullptr;
  unsigned int svgMaxNodes = DefaultSvgMaxNodes; ///< the most nodes an SVG drawing shows
  /// Threads that format CSV and JSON rows (0: one per core); the output is the same.
  unsigned int threads = 0;
};

/// Whether an SVG drawing of the results shows only part of the graph (see svgMaxNodes).
bool svgIsPartial(const Results &results);

/// Whether the output can hold the graph's texts: XML and JSON need UTF-8 (XML without
/// most control characters), and the result's GraphML name must not be taken. False with
/// error naming what is wrong, before anything is written.
bool checkWritable(const Results &results, OutputFormat format, std::string &error);

/// Writes the output in format; false with error when Graphviz fails to draw (SVG only).
bool writeResults(const Results &results, OutputFormat format, Sink &out, std::string &error);

// The writers, each streaming into out. They assume checkWritable() passed.
void writeCsv(const Results &results, Sink &out);
void writeJson(const Results &results, Sink &out);
void writeGraphML(const Results &results, Sink &out);
void writeDot(const Results &results, Sink &out);
bool writeSvg(const Results &results, Sink &out, std::string &error);
/// The schedule's table (CSV, JSON) or Gantt chart (SVG); false with error for the
/// formats that draw the graph.
bool writeSchedule(const Results &results, OutputFormat format, Sink &out, std::string &error);

} // namespace qrun

#endif // QUARN_RUN_WRITERS_H
