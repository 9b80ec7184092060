// The critical-path schedule as CSV and JSON tables.
#include "ScheduleTable.h"

#include <cmath>

#include "Text.h"

namespace qrun {

namespace {

/// A time in JSON, which has no NaN: null for a step whose times are unknown.
void appendJsonNumber(std::string &out, double value, int digits) {
  if (std::isfinite(value))
    appendNumber(out, value, digits);
  else
    out += "null";
}

} // namespace

// A row has 8 fields: the name, six times and the critical flag. Ids add one and workers three, so
// a row with both has 12. The header is built from the same two flags as the rows, which keeps
// them in step.
void writeScheduleCsv(const GraphDocument &doc, const Schedule &schedule, Sink &out, int digits) {
  const bool withIds = doc.shownNamesRepeat;
  out.text += withIds ? "node,id," : "node,";
  out.text += "duration,earliest_start,earliest_finish,latest_start,latest_finish,slack,"
              "critical";
  const bool workers = schedule.workers != 0;
  out.text += workers ? ",start,finish,worker\n" : "\n";
  // The index is the node's id as well as its place in every schedule column, so each column must
  // hold at least as many entries as nodeNames.
  for (unsigned int i = 0; i < doc.nodeNames.size(); ++i) {
    appendCsvField(out.text, doc.shownName(i));
    if (withIds) {
      out.text += ',';
      appendCsvField(out.text, doc.nodeNames[i]);
    }
    // The order of these columns must follow the header text above; nothing else ties a number to
    // its title.
    for (const std::vector<double> *column :
         {&schedule.duration, &schedule.earliestStart, &schedule.earliestFinish,
          &schedule.latestStart, &schedule.latestFinish, &schedule.slack}) {
      out.text += ',';
      appendNumber(out.text, (*column)[i], digits);
    }
    out.text += schedule.critical[i] ? ",true" : ",false";
    // The worker columns are read only when the schedule has workers, as they need not be filled
    // otherwise.
    if (workers) {
      out.text += ',';
      appendNumber(out.text, schedule.workerStart[i], digits);
      out.text += ',';
      appendNumber(out.text, schedule.workerFinish[i], digits);
      out.text += ',' + std::to_string(schedule.worker[i]);
    }
    out.text += '\n';
    // The flush comes after the line end, so it falls between whole rows.
    out.flushIfFull();
  }
}

// The object is written piece by piece in one pass, with the totals ahead of the steps. Times go
// through appendJsonNumber, so an unknown one becomes null and the key stays in place.
void writeScheduleJson(const GraphDocument &doc, const Schedule &schedule, Sink &out, int digits,
                       const std::string &unit) {
  out.text += "{\"total_duration\": ";
  appendJsonNumber(out.text, schedule.totalDuration, digits);
  // Without a unit the key is left out altogether, not written empty.
  if (!unit.empty()) {
    out.text += ", \"time_unit\": ";
    appendJsonString(out.text, unit);
  }
  const bool workers = schedule.workers != 0;
  if (workers) {
    out.text += ", \"workers\": " + std::to_string(schedule.workers) + ", \"makespan\": ";
    appendJsonNumber(out.text, schedule.makespan, digits);
  }
  out.text += ", \"steps\": [";
  const char *const names[] = {"duration",     "earliest_start", "earliest_finish",
                               "latest_start", "latest_finish",  "slack"};
  // Runs parallel to names: entry c here is written under names[c], so a new column must go into
  // both arrays at the same position.
  const std::vector<double> *columns[] = {&schedule.duration,       &schedule.earliestStart,
                                          &schedule.earliestFinish, &schedule.latestStart,
                                          &schedule.latestFinish,   &schedule.slack};
  for (unsigned int i = 0; i < doc.nodeNames.size(); ++i) {
    // The comma goes before every step but the first, so the last one needs no special case.
    out.text += i == 0 ? "\n  {\"node\": " : ",\n  {\"node\": ";
    appendJsonString(out.text, doc.shownName(i));
    if (doc.shownNamesRepeat) {
      out.text += ", \"id\": ";
      appendJsonString(out.text, doc.nodeNames[i]);
    }
    for (std::size_t c = 0; c < std::size(columns); ++c) {
      out.text += ", \"";
      out.text += names[c];
      out.text += "\": ";
      appendJsonNumber(out.text, (*columns[c])[i], digits);
    }
    out.text += schedule.critical[i] ? ", \"critical\": true" : ", \"critical\": false";
    if (workers) {
      out.text += ", \"start\": ";
      appendJsonNumber(out.text, schedule.workerStart[i], digits);
      out.text += ", \"finish\": ";
      appendJsonNumber(out.text, schedule.workerFinish[i], digits);
      out.text += ", \"worker\": " + std::to_string(schedule.worker[i]);
    }
    out.text += '}';
    out.flushIfFull();
  }
  // With no nodes the list closes on the same line, as "steps": []}; otherwise the bracket gets a
  // line of its own.
  out.text += doc.nodeNames.empty() ? "]}\n" : "\n]}\n";
}

} // namespace qrun
