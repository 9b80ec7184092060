// The critical-path schedule as CSV and JSON tables.
#ifndef QUARN_RUN_SCHEDULETABLE_H
#define QUARN_RUN_SCHEDULETABLE_H

#include <string>

#include "GraphDocument.h"
#include "Output.h"
#include "Schedule.h"
#include "Text.h"

namespace qrun {

/// One row per node of doc, in node order: its name as shown (and its id when names
/// repeat, as in the value tables), duration, earliest and latest start and
/// finish, slack and whether it is critical. CSV has a header row; JSON is an object with
/// the total duration and the rows as "steps". With workers (listSchedule) each row also has
/// its start, finish and worker on them, and JSON the workers and the makespan. Times have digits
/// significant digits (ExactDigits: the shortest exact form).
void writeScheduleCsv(const GraphDocument &doc, const Schedule &schedule, Sink &out,
                      int digits = ExactDigits);
/// JSON names the unit of the times, when one is given, as "time_unit".
void writeScheduleJson(const GraphDocument &doc, const Schedule &schedule, Sink &out,
                       int digits = ExactDigits, const std::string &unit = std::string());

} // namespace qrun

#endif // QUARN_RUN_SCHEDULETABLE_H
