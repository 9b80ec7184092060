// A schedule drawn as a Gantt chart in SVG: a row and a bar per step, slack and a time axis.
#include "GanttChart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include <quarn/ForEach.h>

#include "Text.h"

namespace qrun {

namespace {

// Geometry in pixels.
constexpr double rowHeight = 18, barHeight = 12, slackHeight = 4;
constexpr double plotWidth = 900, rightMargin = 30, headerHeight = 56, footerHeight = 40;
constexpr double characterWidth = 6.6;  // of the 11px sans-serif labels
constexpr std::size_t labelLength = 40; // characters of a name shown on its row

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

std::size_t characters(std::string_view utf8) {
  return std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

/// The first `count` characters of well-formed UTF-8 text, with an ellipsis when cut.
std::string shortened(const std::string &utf8, std::size_t count) {
  if (characters(utf8) <= count)
    return utf8;
  std::size_t seen = 0, end = 0;
  for (; end < utf8.size(); ++end)
    if ((static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80 && seen++ == count - 1)
      break;
  return utf8.substr(0, end) + "\xE2\x80\xA6";
}

/// A step of 1, 2 or 5 times a power of ten that cuts span into at most about ten parts.
double tickStep(double span) {
  const double raw = span / 10;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0})
    if (factor * magnitude >= raw)
      return factor * magnitude;
  return 10 * magnitude;
}

} // namespace

void appendGanttSvg(std::string &out, const qrn::Graph &graph, const Schedule &schedule,
                    const std::function<std::string(qrn::node)> &name,
                    const GanttOptions &options) {
  std::vector<qrn::node> rows;
  qrn::node n;
  forEach (n, graph.allNodes())
    rows.push_back(n);
  // Earliest start first; steps without a start (NaN) last; equal starts in node order.
  std::stable_sort(rows.begin(), rows.end(), [&](qrn::node a, qrn::node b) {
    const double x = schedule.earliestStart[a.id], y = schedule.earliestStart[b.id];
    if (std::isnan(x) || std::isnan(y))
      return !std::isnan(x) && std::isnan(y);
    return x < y;
  });

  std::vector<std::string> names;
  names.reserve(rows.size());
  std::size_t widest = 1;
  double low = 0, high = schedule.totalDuration;
  for (const qrn::node row : rows) {
    names.push_back(xmlSafe(name(row)));
    widest = std::max(widest, std::min(labelLength, characters(names.back())));
    for (const double t : {schedule.earliestStart[row.id], schedule.earliestFinish[row.id],
                           schedule.latestFinish[row.id]})
      if (std::isfinite(t)) {
        low = std::min(low, t);
        high = std::max(high, t);
      }
  }
  if (!(high > low))
    high = low + 1;
  const double labelWidth = 12 + characterWidth * double(widest + 1);
  const double width = labelWidth + plotWidth + rightMargin;
  const double height = headerHeight + rowHeight * double(rows.size()) + footerHeight;
  const auto x = [&](double t) { return labelWidth + (t - low) / (high - low) * plotWidth; };

  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendPixels(out, width);
  out += "\" height=\"";
  appendPixels(out, height);
  out += "\" viewBox=\"0 0 ";
  appendPixels(out, width);
  out += ' ';
  appendPixels(out, height);
  out += "\" font-family=\"sans-serif\" font-size=\"11\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n<text x=\"12\" y=\"20\" "
         "font-size=\"14\" font-weight=\"bold\">";
  appendXmlEscaped(out, xmlSafe(options.title));
  out += ": total duration ";
  appendNumber(out, schedule.totalDuration, options.digits);
  if (!options.unit.empty()) {
    out += ' ';
    appendXmlEscaped(out, xmlSafe(options.unit));
  }
  out += "</text>\n";

  // Alternate row shading, so that a bar can be followed to its name across the chart.
  out += "<g fill=\"#f3f3f3\">\n";
  for (std::size_t i = 1; i < rows.size(); i += 2)
    appendRect(out, "row", 0, headerHeight + rowHeight * double(i), width, rowHeight, nullptr);
  out += "</g>\n";

  // The time axis: grid lines across every row, labels above and below.
  const double step = tickStep(high - low);
  const int decimals = std::max(0, -int(std::floor(std::log10(step))));
  const double bottom = headerHeight + rowHeight * double(rows.size());
  out += "<g stroke=\"#cccccc\" stroke-width=\"1\">\n";
  std::string labels;
  for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; ++k) {
    const double t = k * step;
    out += "<line x1=\"";
    appendPixels(out, x(t));
    out += "\" x2=\"";
    appendPixels(out, x(t));
    out += "\" y1=\"";
    appendPixels(out, headerHeight - 4);
    out += "\" y2=\"";
    appendPixels(out, bottom);
    out += "\"/>\n";
    for (const double y : {headerHeight - 8, bottom + 14}) {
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
  appendPixels(out, labelWidth + plotWidth / 2);
  out += "\" y=\"";
  appendPixels(out, bottom + 30);
  out += "\" text-anchor=\"middle\">time";
  if (!options.unit.empty()) {
    out += " (";
    appendXmlEscaped(out, xmlSafe(options.unit));
    out += ')';
  }
  out += "</text>\n</g>\n";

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
    appendXmlEscaped(out, shortened(names[i], labelLength));
    out += "</text>\n";
    if (std::isfinite(start) && std::isfinite(finish)) {
      const double from = x(std::min(start, finish)), to = x(std::max(start, finish));
      const char *colour = critical ? criticalColour : otherColour;
      if (to - from < 1) {
        // A step without duration is a milestone: a diamond at its time.
        const double cx = (from + to) / 2, cy = top + rowHeight / 2, r = barHeight / 2;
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
      } else {
        appendRect(out, "bar", from, top + (rowHeight - barHeight) / 2, to - from, barHeight,
                   colour);
      }
      if (slack > 0 && std::isfinite(slack))
        appendRect(out, "slack", x(finish), top + (rowHeight - slackHeight) / 2,
                   x(finish + slack) - x(finish), slackHeight, slackColour);
    }
    out += "</g>\n";
  }

  // Legend.
  const double legendY = height - 12;
  out += "<g>\n";
  const struct {
    double x, height;
    const char *fill, *text;
  } legend[] = {{12, barHeight, criticalColour, "critical"},
                {100, barHeight, otherColour, "with slack"},
                {200, slackHeight, slackColour, "slack"}};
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

} // namespace qrun
