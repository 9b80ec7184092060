// A schedule drawn as a Gantt chart in SVG: a row and a bar per step, slack and a time axis.
#include "GanttChart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <quarn/ForEach.h>

#include "Text.h"

namespace qrun {

namespace {

// Geometry in pixels.
constexpr double rowHeight = 18, barHeight = 12, slackHeight = 4;
constexpr double plotWidth = 900, rightMargin = 30, headerHeight = 56, footerHeight = 40;
constexpr double fontSize = 11;    // of the labels
constexpr double labelBound = 360; // the widest label column; longer names are shortened

const char *const criticalColour = "#d62728";
const char *const otherColour = "#4c78a8";
const char *const slackColour = "#9e9e9e";

/// Numbers in SVG never depend on the C locale (Qt sets it from the environment).
void appendFixed(std::string &out, double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

void appendPixels(std::string &out, double value) {
  appendFixed(out, value, 2);
}

/// A rectangle of the class given (how readers of the chart tell bars from slack), filled
/// as the enclosing group says when fill is null.
void appendRect(std::string &out, const char *kind, double x, double y, double width, double height,
                const char *fill) {
  out += "<rect class=\"";
  out += kind;
  out += "\" x=\"";
  appendPixels(out, x);
  out += "\" y=\"";
  appendPixels(out, y);
  out += "\" width=\"";
  appendPixels(out, width);
  out += "\" height=\"";
  appendPixels(out, height);
  if (fill != nullptr) {
    out += "\" fill=\"";
    out += fill;
  }
  out += "\"/>\n";
}

/// The text as well-formed UTF-8 that XML 1.0 allows: bytes that are not UTF-8 and control
/// characters other than tab and line breaks become U+FFFD.
std::string xmlSafe(std::string_view text) {
  if (isXmlText(text))
    return std::string(text);
  static const char replacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        out += replacement;
      else
        out += char(c);
      ++i;
      continue;
    }
    std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (valid && length >= 3) {
      // No overlong forms, surrogates or code points past U+10FFFF.
      const unsigned char d = static_cast<unsigned char>(text[i + 1]);
      valid = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0) && !(c == 0xF0 && d < 0x90) &&
              !(c == 0xF4 && d >= 0x90);
      // U+FFFE and U+FFFF are not XML characters either.
      if (valid && c == 0xEF && d == 0xBF && static_cast<unsigned char>(text[i + 2]) >= 0xBE)
        valid = false;
    }
    if (!valid) {
      out += replacement;
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

// Advance widths of DejaVu Sans (the chart's font, Debian's default sans-serif), regular and
// bold, of the characters from space to '~', in units of 1/2048 em.
constexpr unsigned short regularAdvance[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
constexpr unsigned short boldAdvance[95] = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716, 778,  850,  778,  748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819,  819,  1716, 1716, 1716, 1188,
    2048, 1585, 1561, 1503, 1700, 1399, 1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485, 936,  748,  936,  1716, 1024,
    1024, 1382, 1466, 1214, 1466, 1389, 891,  1466, 1458, 702,  702,  1362, 702,  2134, 1458, 1407,
    1466, 1466, 1010, 1219, 979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716};
// Other characters (accents, the ellipsis, CJK) are taken as wide as U+FFFD, the widest
// common glyph, so that a label is never drawn wider than measured.
constexpr double otherAdvance = 2100, boldOtherAdvance = 2280;

/// The characters of well-formed UTF-8 text, each with its width in pixels at fontSize.
std::vector<std::pair<std::string_view, double>> glyphs(std::string_view utf8, bool bold) {
  std::vector<std::pair<std::string_view, double>> out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t end = i + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
      ++end;
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const double advance = c >= 32 && c < 127 ? (bold ? boldAdvance : regularAdvance)[c - 32]
                           : bold             ? boldOtherAdvance
                                              : otherAdvance;
    out.emplace_back(utf8.substr(i, end - i), advance * fontSize / 2048);
    i = end;
  }
  return out;
}

double textWidth(std::string_view utf8, bool bold) {
  double width = 0;
  for (const auto &glyph : glyphs(utf8, bold))
    width += glyph.second;
  return width;
}

/// The text as is when it fits in bound pixels; otherwise its start and its end joined by an
/// ellipsis, so that what tells long paths apart (the file name) stays readable.
std::string shortened(const std::string &utf8, bool bold, double bound) {
  const auto all = glyphs(utf8, bold);
  double width = 0;
  for (const auto &glyph : all)
    width += glyph.second;
  if (width <= bound)
    return utf8;
  double left = bound - (bold ? boldOtherAdvance : otherAdvance) * fontSize / 2048;
  std::size_t head = 0, tail = all.size(); // all[0, head) and all[tail, end) are kept
  for (bool grew = true; grew && head < tail;) {
    grew = false;
    // The end first: it holds the file name.
    if (head < tail && all[tail - 1].second <= left) {
      left -= all[--tail].second;
      grew = true;
    }
    if (head < tail && all[head].second <= left) {
      left -= all[head++].second;
      grew = true;
    }
  }
  std::string out;
  for (std::size_t k = 0; k < head; ++k)
    out += all[k].first;
  out += "\xE2\x80\xA6";
  for (std::size_t k = tail; k < all.size(); ++k)
    out += all[k].first;
  return out;
}

/// A step of 1, 2 or 5 times a power of ten that cuts span into at most about ten parts.
/// A step that takes no time (a source or a phony target): drawn as a diamond.
bool isMilestone(const Schedule &schedule, unsigned int id) {
  return schedule.earliestFinish[id] == schedule.earliestStart[id];
}

double tickStep(double span) {
  const double raw = span / 10;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0})
    if (factor * magnitude >= raw)
      return factor * magnitude;
  return 10 * magnitude;
}

/// Opens the SVG document of width x height pixels, white, with its heading.
void appendHeader(std::string &out, double width, double height, const std::string &heading) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendPixels(out, width);
  out += "\" height=\"";
  appendPixels(out, height);
  out += "\" viewBox=\"0 0 ";
  appendPixels(out, width);
  out += ' ';
  appendPixels(out, height);
  out += "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n<text x=\"12\" y=\"20\" "
         "font-size=\"14\" font-weight=\"bold\">";
  out += heading;
  out += "</text>\n";
}

/// The time from low to high along the plot: grid lines from top to bottom, their times
/// above and below, and the axis title under them.
void appendAxis(std::string &out, double low, double high, const std::function<double(double)> &x,
                double top, double bottom, double middle, const std::string &unit) {
  const double step = tickStep(high - low);
  const int decimals = std::max(0, -int(std::floor(std::log10(step))));
  out += "<g stroke=\"#cccccc\" stroke-width=\"1\">\n";
  std::string labels;
  for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; ++k) {
    const double t = k * step;
    out += "<line x1=\"";
    appendPixels(out, x(t));
    out += "\" x2=\"";
    appendPixels(out, x(t));
    out += "\" y1=\"";
    appendPixels(out, top - 4);
    out += "\" y2=\"";
    appendPixels(out, bottom);
    out += "\"/>\n";
    for (const double y : {top - 8, bottom + 14}) {
      labels += "<text x=\"";
      appendPixels(labels, x(t));
      labels += "\" y=\"";
      appendPixels(labels, y);
      labels += "\" text-anchor=\"middle\">";
      appendFixed(labels, t == 0 ? 0.0 : t, decimals);
      labels += "</text>\n";
    }
  }
  out += "</g>\n<g fill=\"#555555\">\n" + labels + "<text x=\"";
  appendPixels(out, middle);
  out += "\" y=\"";
  appendPixels(out, bottom + 30);
  out += "\" text-anchor=\"middle\">time";
  if (!unit.empty()) {
    out += " (";
    appendXmlEscaped(out, xmlSafe(unit));
    out += ')';
  }
  out += "</text>\n</g>\n";
}

struct LegendItem {
  double x, height;
  const char *fill, *text;
};

/// The legend along the bottom edge, at legendY, and the end of the document.
void appendLegendAndClose(std::string &out, double legendY,
                          std::initializer_list<LegendItem> legend) {
  out += "<g>\n";
  for (const auto &item : legend) {
    appendRect(out, "legend", item.x, legendY - 4 - item.height / 2, 18, item.height, item.fill);
    out += "<text x=\"";
    appendPixels(out, item.x + 24);
    out += "\" y=\"";
    appendPixels(out, legendY);
    out += "\">";
    out += item.text;
    out += "</text>\n";
  }
  out += "</g>\n</svg>\n";
}

/// A diamond of radius r around (cx, cy): a step without duration.
void appendDiamond(std::string &out, double cx, double cy, double r, const char *colour) {
  const double corners[4][2] = {{cx - r, cy}, {cx, cy - r}, {cx + r, cy}, {cx, cy + r}};
  out += "<path class=\"milestone\" d=\"";
  for (const auto &corner : corners) {
    out += &corner == corners ? "M" : " L";
    appendPixels(out, corner[0]);
    out += ' ';
    appendPixels(out, corner[1]);
  }
  out += " Z\" fill=\"";
  out += colour;
  out += "\"/>\n";
}

/// The heading's total with its unit.
void appendTime(std::string &out, double time, const GanttOptions &options) {
  appendNumber(out, time, options.digits);
  if (!options.unit.empty()) {
    out += ' ';
    appendXmlEscaped(out, xmlSafe(options.unit));
  }
}

// The lanes of a schedule on workers.
constexpr double laneHeight = 26, laneBarHeight = 18;
constexpr double barPadding = 4; // between a bar's edge and its label
// A bar narrower than this inside has no label, nor has one whose label would keep fewer
// characters of the name than fewestShown: "t….o" tells nothing.
constexpr double shortestLabel = 30;
constexpr std::size_t fewestShown = 5;

/// One bar of a lane: a step, or the members of a condensed group, which share its times
/// and its worker.
struct LaneBar {
  std::vector<qrn::node> steps;
  double start, finish;
  unsigned int worker;
  bool critical;
};

/// What a lane bar's tooltip says: the steps' names (a long group cut short), the times and
/// the worker.
std::string laneTitle(const LaneBar &bar, const std::vector<std::string> &names,
                      const Schedule &schedule, const GanttOptions &options) {
  constexpr std::size_t namedMembers = 10;
  std::string title;
  for (std::size_t k = 0; k < bar.steps.size() && k < namedMembers; ++k) {
    title += k == 0 ? "" : ", ";
    appendXmlEscaped(title, names[bar.steps[k].id]);
  }
  if (bar.steps.size() > namedMembers)
    title += ", \xE2\x80\xA6 " + std::to_string(bar.steps.size() - namedMembers) + " more";
  title += ": start ";
  appendNumber(title, bar.start, options.digits);
  title += ", finish ";
  appendNumber(title, bar.finish, options.digits);
  title += ", worker " + std::to_string(bar.worker);
  const double slack = schedule.slack[bar.steps.front().id];
  if (std::isfinite(slack)) {
    title += ", slack ";
    appendNumber(title, slack, options.digits);
  }
  title += bar.critical ? ", critical" : "";
  return title;
}

/// The schedule on workers: one lane per worker that takes a step, its steps as bars from
/// their start to their finish there (a diamond for a step without duration), each named
/// inside its bar where the name fits.
void appendLanes(std::string &out, const qrn::Graph &graph, const Schedule &schedule,
                 const std::function<std::string(qrn::node)> &name, const GanttOptions &options) {
  std::vector<std::string> names(schedule.workerStart.size());
  std::vector<LaneBar> bars;
  unsigned int lanes = 0;
  double low = 0, high = std::max(schedule.makespan, 0.0);
  qrn::node n;
  forEach (n, graph.allNodes()) {
    if (n.id >= schedule.worker.size() || (options.hideMilestones && isMilestone(schedule, n.id)))
      continue;
    const double start = schedule.workerStart[n.id], finish = schedule.workerFinish[n.id];
    const unsigned int worker = schedule.worker[n.id];
    if (worker == 0 || !std::isfinite(start) || !std::isfinite(finish))
      continue;
    names[n.id] = xmlSafe(name(n));
    bars.push_back({{n}, start, finish, worker, bool(schedule.critical[n.id])});
    lanes = std::max(lanes, worker);
    low = std::min(low, start);
    high = std::max(high, finish);
  }
  if (!(high > low))
    high = low + 1;
  // By lane, then by start; equal starts in node order.
  std::stable_sort(bars.begin(), bars.end(), [](const LaneBar &a, const LaneBar &b) {
    return a.worker != b.worker ? a.worker < b.worker : a.start < b.start;
  });
  // A worker runs one step at a time, so steps with a duration at the same place and time
  // are the members of one condensed group: one bar.
  std::vector<LaneBar> merged;
  for (LaneBar &bar : bars) {
    LaneBar *last = merged.empty() ? nullptr : &merged.back();
    if (last != nullptr && bar.finish > bar.start && last->worker == bar.worker &&
        last->start == bar.start && last->finish == bar.finish)
      last->steps.push_back(bar.steps.front());
    else
      merged.push_back(std::move(bar));
  }

  double widest = 0;
  for (unsigned int w = 1; w <= lanes; ++w)
    widest = std::max(widest, textWidth("worker " + std::to_string(w), false));
  const double labelWidth = 12 + std::ceil(widest) + 8;
  const double width = labelWidth + plotWidth + rightMargin;
  const double height = headerHeight + laneHeight * double(lanes) + footerHeight;
  const auto x = [&](double t) { return labelWidth + (t - low) / (high - low) * plotWidth; };
  const auto laneTop = [](unsigned int worker) {
    return headerHeight + laneHeight * double(worker - 1);
  };

  std::string heading;
  appendXmlEscaped(heading, xmlSafe(options.title));
  heading += ": makespan ";
  appendTime(heading, schedule.makespan, options);
  heading +=
      " on " + std::to_string(schedule.workers) + (schedule.workers == 1 ? " worker" : " workers");
  if (lanes < schedule.workers)
    heading += " (" + std::to_string(lanes) + " busy)";
  heading += ", critical path ";
  appendTime(heading, schedule.totalDuration, options);
  appendHeader(out, width, height, heading);

  out += "<g fill=\"#f3f3f3\">\n";
  for (unsigned int w = 2; w <= lanes; w += 2)
    appendRect(out, "row", 0, laneTop(w), width, laneHeight, nullptr);
  out += "</g>\n";
  const double bottom = headerHeight + laneHeight * double(lanes);
  appendAxis(out, low, high, x, headerHeight, bottom, labelWidth + plotWidth / 2, options.unit);

  out += "<g class=\"lanes\">\n";
  for (unsigned int w = 1; w <= lanes; ++w) {
    out += "<text class=\"lane\" x=\"";
    appendPixels(out, labelWidth - 8);
    out += "\" y=\"";
    appendPixels(out, laneTop(w) + laneHeight / 2 + 4);
    out += "\" text-anchor=\"end\">worker " + std::to_string(w) + "</text>\n";
  }
  out += "</g>\n";

  // The steps: milestones after the bars, so that a diamond at a bar's end stays seen.
  for (const bool milestones : {false, true}) {
    for (const LaneBar &bar : merged) {
      const bool milestone = !(bar.finish > bar.start);
      if (milestone != milestones)
        continue;
      const char *colour = bar.critical ? criticalColour : otherColour;
      const double top = laneTop(bar.worker);
      out += "<g class=\"step\"><title>" + laneTitle(bar, names, schedule, options) + "</title>\n";
      if (milestone) {
        appendDiamond(out, x(bar.start), top + laneHeight / 2, laneBarHeight / 2, colour);
        out += "</g>\n";
        continue;
      }
      const double from = x(bar.start), to = x(bar.finish);
      // Bars that meet are parted by a white edge; one too short for a pixel still shows.
      const double barWidth = std::max(to - from, 1.0);
      out += "<rect class=\"bar\" x=\"";
      appendPixels(out, from);
      out += "\" y=\"";
      appendPixels(out, top + (laneHeight - laneBarHeight) / 2);
      out += "\" width=\"";
      appendPixels(out, barWidth);
      out += "\" height=\"";
      appendPixels(out, laneBarHeight);
      out += "\" fill=\"";
      out += colour;
      out += "\" stroke=\"white\" stroke-width=\"1\"/>\n";
      const double room = barWidth - 2 * barPadding;
      std::string label = names[bar.steps.front().id];
      if (bar.steps.size() > 1)
        label += " +" + std::to_string(bar.steps.size() - 1);
      if (room >= shortestLabel || textWidth(label, bar.critical) <= room) {
        const std::string whole = label;
        label = shortened(whole, bar.critical, room);
        if (textWidth(label, bar.critical) <= room &&
            (label == whole || glyphs(label, false).size() > fewestShown)) {
          out += "<text class=\"label\" x=\"";
          appendPixels(out, from + barPadding);
          out += "\" y=\"";
          appendPixels(out, top + laneHeight / 2 + 4);
          out += "\" fill=\"white\"";
          out += bar.critical ? " font-weight=\"bold\">" : ">";
          appendXmlEscaped(out, label);
          out += "</text>\n";
        }
      }
      out += "</g>\n";
    }
  }

  appendLegendAndClose(out, height - 12,
                       {{12, laneBarHeight, criticalColour, "critical"},
                        {100, laneBarHeight, otherColour, "with slack"}});
}

} // namespace

void appendGanttSvg(std::string &out, const qrn::Graph &graph, const Schedule &schedule,
                    const std::function<std::string(qrn::node)> &name,
                    const GanttOptions &options) {
  if (schedule.workers != 0)
    return appendLanes(out, graph, schedule, name, options);
  std::vector<qrn::node> rows;
  qrn::node n;
  forEach (n, graph.allNodes())
    if (!options.hideMilestones || !isMilestone(schedule, n.id))
      rows.push_back(n);
  // Earliest start first; steps without a start (NaN) last; equal starts in node order.
  std::stable_sort(rows.begin(), rows.end(), [&](qrn::node a, qrn::node b) {
    const double x = schedule.earliestStart[a.id], y = schedule.earliestStart[b.id];
    if (std::isnan(x) || std::isnan(y))
      return !std::isnan(x) && std::isnan(y);
    return x < y;
  });

  std::vector<std::string> names, rowLabels;
  names.reserve(rows.size());
  rowLabels.reserve(rows.size());
  double widest = 0;
  double low = 0, high = schedule.totalDuration;
  for (const qrn::node row : rows) {
    names.push_back(xmlSafe(name(row)));
    const bool bold = schedule.critical[row.id];
    rowLabels.push_back(shortened(names.back(), bold, labelBound));
    widest = std::max(widest, textWidth(rowLabels.back(), bold));
    for (const double t : {schedule.earliestStart[row.id], schedule.earliestFinish[row.id],
                           schedule.latestFinish[row.id]})
      if (std::isfinite(t)) {
        low = std::min(low, t);
        high = std::max(high, t);
      }
  }
  if (!(high > low))
    high = low + 1;
  // The label column holds the widest label drawn, with a margin either side.
  const double labelWidth = 12 + std::ceil(widest) + 8;
  const double width = labelWidth + plotWidth + rightMargin;
  const double height = headerHeight + rowHeight * double(rows.size()) + footerHeight;
  const auto x = [&](double t) { return labelWidth + (t - low) / (high - low) * plotWidth; };

  std::string heading;
  appendXmlEscaped(heading, xmlSafe(options.title));
  heading += ": total duration ";
  appendTime(heading, schedule.totalDuration, options);
  appendHeader(out, width, height, heading);

  // Alternate row shading, so that a bar can be followed to its name across the chart.
  out += "<g fill=\"#f3f3f3\">\n";
  for (std::size_t i = 1; i < rows.size(); i += 2)
    appendRect(out, "row", 0, headerHeight + rowHeight * double(i), width, rowHeight, nullptr);
  out += "</g>\n";

  // The time axis: grid lines across every row, labels above and below.
  const double bottom = headerHeight + rowHeight * double(rows.size());
  appendAxis(out, low, high, x, headerHeight, bottom, labelWidth + plotWidth / 2, options.unit);

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const unsigned int id = rows[i].id;
    const double top = headerHeight + rowHeight * double(i);
    const double start = schedule.earliestStart[id], finish = schedule.earliestFinish[id];
    const double slack = schedule.slack[id];
    const bool critical = schedule.critical[id];
    out += "<g><title>";
    appendXmlEscaped(out, names[i]);
    out += ": start ";
    appendNumber(out, start, options.digits);
    out += ", finish ";
    appendNumber(out, finish, options.digits);
    out += ", slack ";
    appendNumber(out, slack, options.digits);
    out += critical ? ", critical" : "";
    out += "</title>\n<text x=\"";
    appendPixels(out, labelWidth - 8);
    out += "\" y=\"";
    appendPixels(out, top + rowHeight / 2 + 4);
    out += "\" text-anchor=\"end\"";
    out += critical ? " font-weight=\"bold\">" : ">";
    appendXmlEscaped(out, rowLabels[i]);
    out += "</text>\n";
    if (std::isfinite(start) && std::isfinite(finish)) {
      const double from = x(std::min(start, finish)), to = x(std::max(start, finish));
      const char *colour = critical ? criticalColour : otherColour;
      if (isMilestone(schedule, id)) {
        // A step without duration is a milestone: a diamond at its time.
        appendDiamond(out, (from + to) / 2, top + rowHeight / 2, barHeight / 2, colour);
      } else {
        // A step too short for a pixel is still a visible bar.
        appendRect(out, "bar", from, top + (rowHeight - barHeight) / 2, std::max(to - from, 1.0),
                   barHeight, colour);
      }
      if (slack > 0 && std::isfinite(slack))
        appendRect(out, "slack", x(finish), top + (rowHeight - slackHeight) / 2,
                   x(finish + slack) - x(finish), slackHeight, slackColour);
    }
    out += "</g>\n";
  }

  // The critical chain: an arrow from a critical step's finish to each critical successor
  // that starts at that moment.
  std::vector<std::size_t> rowOf(schedule.earliestStart.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id < rowOf.size())
      rowOf[rows[i].id] = i;
  out += "<defs><marker id=\"arrow\" viewBox=\"0 0 6 6\" refX=\"6\" refY=\"3\" "
         "markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\"><path d=\"M0 0 L6 3 L0 6 Z\" "
         "fill=\"";
  out += criticalColour;
  out += "\"/></marker></defs>\n<g fill=\"none\" stroke=\"";
  out += criticalColour;
  out += "\" stroke-width=\"1\">\n";
  // A link through hidden milestones (phony targets) joins the rows on either side of them.
  const auto drawn = [&](unsigned int id) { return id < rowOf.size() && rowOf[id] != rows.size(); };
  const auto tight = [&](unsigned int from, unsigned int to) {
    return to < rowOf.size() && schedule.critical[to] &&
           schedule.earliestFinish[from] == schedule.earliestStart[to];
  };
  std::vector<std::size_t> seen(rowOf.size(), rows.size());
  std::vector<qrn::node> pending;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const unsigned int from = rows[i].id;
    const double t = schedule.earliestFinish[from];
    if (!schedule.critical[from] || !std::isfinite(t))
      continue;
    pending.assign(1, rows[i]);
    seen[from] = i;
    while (!pending.empty()) {
      const qrn::node at = pending.back();
      pending.pop_back();
      qrn::node next;
      forEach (next, graph.successors(at)) {
        const unsigned int to = next.id;
        if (!tight(at.id, to) || seen[to] == i)
          continue;
        seen[to] = i;
        if (!drawn(to)) {
          pending.push_back(next); // a hidden milestone: its finish is t as well
          continue;
        }
        if (rowOf[to] == i)
          continue;
        const bool down = rowOf[to] > i;
        const double y1 = headerHeight + rowHeight * (double(i) + 0.5);
        const double y2 = headerHeight + rowHeight * double(rowOf[to]) +
                          (down ? (rowHeight - barHeight) / 2 : (rowHeight + barHeight) / 2);
        out += "<path class=\"link\" d=\"M";
        appendPixels(out, x(t));
        out += ' ';
        appendPixels(out, y1);
        out += " V";
        appendPixels(out, y2);
        out += "\" marker-end=\"url(#arrow)\"/>\n";
      }
    }
  }
  out += "</g>\n";

  appendLegendAndClose(out, height - 12,
                       {{12, barHeight, criticalColour, "critical"},
                        {100, barHeight, otherColour, "with slack"},
                        {200, slackHeight, slackColour, "slack"}});
}

} // namespace qrun
