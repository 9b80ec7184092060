// The critical-path schedule as a trace for the profilers' viewers (Trace Event Format).
#ifndef QUARN_RUN_TRACEWRITER_H
#define QUARN_RUN_TRACEWRITER_H

#include <string>

#include "GraphDocument.h"
#include "Output.h"
#include "Schedule.h"

namespace qrun {

/// The seconds one unit of the schedule's times stands for: "ms", "s", "min", "h" or "d";
/// 0 for any other name. An empty name is a second.
double secondsPerUnit(const std::string &unit);

/// Writes {"traceEvents": [...], "displayTimeUnit": "ms"}: per node of doc, in node order,
/// one complete event ("ph": "X") from its earliest start for its duration, ts and dur in
/// microseconds (one unit is secondsPerUnit(unit) seconds), named by its name as shown, in
/// category "critical" or "task". A step of no duration is an X event of dur 0. Steps share
/// a lane (tid) when they do not overlap, as few lanes as the schedule allows: a viewer
/// draws the events of one lane as nested, which overlapping ones are not.
void writeScheduleTrace(const GraphDocument &doc, const Schedule &schedule, Sink &out,
                        const std::string &unit);

} // namespace qrun

#endif // QUARN_RUN_TRACEWRITER_H
