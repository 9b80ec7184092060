// The critical-path schedule of a graph of steps as the writers take it.
#ifndef QUARN_RUN_SCHEDULETABLE_H
#define QUARN_RUN_SCHEDULETABLE_H

#include <vector>

#include "GraphDocument.h"
#include "Output.h"

namespace qrun {

/// Start and finish times of every step, by node id; a step starts once every step before
/// it has finished and the lag of the edge between them has passed, and not before 0.
struct Schedule {
  std::vector<double> duration;
  std::vector<double> earliestStart, earliestFinish;
  /// The latest times that keep the total duration; those of a critical step are its
  /// earliest ones.
  std::vector<double> latestStart, latestFinish;
  /// latestStart - earliestStart, 0 for a critical step.
  std::vector<double> slack;
  std::vector<bool> critical;
  /// The last earliest finish, 0 for a graph without nodes: the project ends then.
  double totalDuration = 0;
};

/// One row per node of doc, in node order: its name as shown (and its id when names
/// repeat, as in the value tables), duration, earliest and latest start and
/// finish, slack and whether it is critical. CSV has a header row; JSON is an object with
/// the total duration and the rows as "steps".
void writeScheduleCsv(const GraphDocument &doc, const Schedule &schedule, Sink &out);
void writeScheduleJson(const GraphDocument &doc, const Schedule &schedule, Sink &out);

} // namespace qrun

#endif // QUARN_RUN_SCHEDULETABLE_H
