// The critical-path schedule as a trace for the profilers' viewers (Trace Event Format).
#include "TraceWriter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>
#include <vector>

#include "Text.h"

namespace qrun {

double secondsPerUnit(const std::string &unit) {
  if (unit.empty() || unit == "s")
    return 1;
  if (unit == "ms")
    return 0.001;
  if (unit == "min")
    return 60;
  if (unit == "h")
    return 3600;
  if (unit == "d")
    return 86400;
  return 0;
}

namespace {

/// Each step's lane, from 1: in order of earliest start (then node order), the lowest lane
/// free by then, else a new one; the fewest lanes for intervals.
std::vector<unsigned int> lanes(const Schedule &schedule) {
  const std::size_t count = schedule.earliestStart.size();
  std::vector<unsigned int> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](unsigned int a, unsigned int b) {
    return schedule.earliestStart[a] < schedule.earliestStart[b];
  });
  std::vector<unsigned int> lane(count, 0);
  unsigned int used = 0;
  using Busy = std::pair<double, unsigned int>;
  std::priority_queue<Busy, std::vector<Busy>, std::greater<Busy>> busy; // by finish
  std::priority_queue<unsigned int, std::vector<unsigned int>, std::greater<unsigned int>> idle;
  for (const unsigned int step : order) {
    const double start = schedule.earliestStart[step];
    while (!busy.empty() && busy.top().first <= start) {
      idle.push(busy.top().second);
      busy.pop();
    }
    unsigned int chosen;
    if (!idle.empty()) {
      chosen = idle.top();
      idle.pop();
    } else {
      chosen = ++used;
    }
    lane[step] = chosen;
    busy.push({schedule.earliestFinish[step], chosen});
  }
  return lane;
}

/// A time in microseconds, whole ones without an exponent as the viewers' own traces
/// write them; JSON has no NaN, and a step without times starts at 0.
void appendMicroseconds(std::string &out, double time, double seconds) {
  // The unit in microseconds first: 0.001 * 1e6 is 1000 exactly, time * 0.001 * 1e6 not.
  const double scaled = time * (seconds * 1e6);
  const double micro = std::isfinite(scaled) ? scaled : 0.0;
  if (micro == std::floor(micro) && std::fabs(micro) < 1e15)
    out += std::to_string(static_cast<long long>(micro));
  else
    appendNumber(out, micro, ExactDigits);
}

} // namespace

void writeScheduleTrace(const GraphDocument &doc, const Schedule &schedule, Sink &out,
                        const std::string &unit) {
  const double seconds = secondsPerUnit(unit) > 0 ? secondsPerUnit(unit) : 1;
  const std::vector<unsigned int> lane = lanes(schedule);
  out.text += "{\"traceEvents\": [";
  for (unsigned int i = 0; i < doc.nodeNames.size(); ++i) {
    out.text += i == 0 ? "\n  {\"name\": " : ",\n  {\"name\": ";
    appendJsonString(out.text, doc.shownName(i));
    out.text += schedule.critical[i] ? ", \"cat\": \"critical\"" : ", \"cat\": \"task\"";
    out.text += ", \"ph\": \"X\", \"ts\": ";
    appendMicroseconds(out.text, schedule.earliestStart[i], seconds);
    out.text += ", \"dur\": ";
    appendMicroseconds(out.text, schedule.duration[i], seconds);
    out.text += ", \"pid\": 1, \"tid\": " + std::to_string(lane[i]) + ", \"args\": {";
    if (doc.shownNamesRepeat) {
      out.text += "\"id\": ";
      appendJsonString(out.text, doc.nodeNames[i]);
      out.text += ", ";
    }
    out.text += "\"slack\": ";
    appendNumber(out.text, std::isfinite(schedule.slack[i]) ? schedule.slack[i] : 0.0, ExactDigits);
    out.text += "}}";
    out.flushIfFull();
  }
  out.text += doc.nodeNames.empty() ? "], " : "\n], ";
  out.text += "\"displayTimeUnit\": \"ms\"}\n";
}

} // namespace qrun
