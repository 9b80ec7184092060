// The HTML report of quarn-run: one page holding the summary, the drawing, the table of
// every node and, for a schedule, the Gantt chart, that opens from disk with no network.
#ifndef QUARN_RUN_REPORT_H
#define QUARN_RUN_REPORT_H

#include <string>

#include "Output.h"
#include "Results.h"

namespace qrun {

/// Appends the report to out: the drawing (the SVG writeSvg makes, partial as it is above
/// svgMaxNodes), the Gantt chart with a schedule, and every node's name, value and next
/// step on its heaviest path as JSON, which the page reads. False with error when Graphviz
/// fails to draw; out is then left as it was.
bool writeReport(const Results &results, Sink &out, std::string &error);

} // namespace qrun

#endif // QUARN_RUN_REPORT_H
