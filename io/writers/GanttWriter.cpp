/*
 * Turns a computed schedule into SVG text appended to a string. It first sorts the nodes into
 * rows, cleans their names and finds the widest label and the range of times; the page size and
 * the mapping from time to pixels rest on these, so nothing is written before they are known. The
 * output then follows painting order, since later SVG shapes cover earlier ones: background, row
 * shading, grid, bars, legend. Text from the caller passes through xmlSafe and then appendEscaped,
 * and numbers go through the append helpers, which keep them independent of the locale.
 */
#include "io/writers/GanttWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include <quarn/ForEach.h>

namespace qrun {

namespace {

// Geometry in pixels.
constexpr double rowHeight = 18, barHeight = 12, slackHeight = 4;
// The plot keeps this width whatever the duration; only the label column and the number of rows
// change the size of the page. The header holds the title at y 20 and the upper tick labels at y
// 48.
constexpr double plotWidth = 900, rightMargin = 30, headerHeight = 56, footerHeight = 40;
constexpr double characterWidth = 6.6;  // of the 11px sans-serif labels
constexpr std::size_t labelLength = 40; // characters of a name shown on its row

const char *const criticalColour = "#d62728";
const char *const otherColour = "#4c78a8";

/// Numbers in SVG never depend on the C locale (Qt sets it from the environment).
void appendFixed(std::string &out, double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

// The shortest digits that read back as the same double, so 0.1 is written as "0.1" and 3.0 as
// "3".
void appendShortest(std::string &out, double value) {
  if (value == 0)
    value = 0; // no "-0"
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendPixels(std::string &out, double value) {
  appendFixed(out, value, 2);
}

/// The text as well-formed UTF-8 that XML 1.0 allows: bytes that are not UTF-8 and control
/// characters other than tab and line breaks become U+FFFD.
std::string xmlSafe(std::string_view text) {
  static const char replacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  // Each round consumes either one whole valid sequence or a single byte.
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
    // The lead byte gives the sequence length. 0 marks bytes that cannot start one: continuation
    // bytes, C0 and C1 (always overlong) and F5 upwards.
    std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
    // The length check comes first, so that the reads of the following bytes stay inside the text
    // even when it ends in the middle of a sequence.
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
    // Only the one bad byte is skipped, so what follows is examined afresh: E2 followed by "A"
    // gives U+FFFD and then "A", and the letter is not lost.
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

/// Escapes well-formed text for character data and double-quoted attributes; tab and line
/// breaks as references, so that attribute normalisation keeps them.
void appendEscaped(std::string &out, std::string_view text) {
  // Working byte by byte is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
  // above and never equal one of these ASCII characters.
  for (const char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    case '\t':
      out += "&#9;";
      break;
    case '\n':
      out += "&#10;";
      break;
    case '\r':
      out += "&#13;";
      break;
    default:
      out += c;
    }
  }
}

// Counts code points by skipping continuation bytes (10xxxxxx): "é" is C3 A9 and counts once. The
// text must be well-formed, as xmlSafe returns it.
std::size_t characters(std::string_view utf8) {
  return std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

/// The first `count` characters of well-formed UTF-8 text, with an ellipsis when cut.
std::string shortened(const std::string &utf8, std::size_t count) {
  if (characters(utf8) <= count)
    return utf8;
  // Stops at the first byte of character number count, so count - 1 characters stay and the
  // ellipsis is the last one: "abcde" cut to 3 gives "ab" and the ellipsis. A multi-byte character
  // is never split.
  std::size_t seen = 0, end = 0;
  for (; end < utf8.size(); ++end)
    if ((static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80 && seen++ == count - 1)
      break;
  return utf8.substr(0, end) + "\xE2\x80\xA6";
}

/// A step of 1, 2 or 5 times a power of ten that cuts span into at most about ten parts.
double tickStep(double span) {
  // span must be positive for the logarithm. For 37, raw is 3.7 and magnitude 1; 1 and 2 are too
  // small, so the step is 5. For 70, raw is 7, none of the factors reaches it and the step is 10.
  const double raw = span / 10;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0})
    if (factor * magnitude >= raw)
      return factor * magnitude;
  return 10 * magnitude;
}

} // namespace

// The schedule's columns are indexed by node id, so they must cover every node of graph. Existing
// content of out is kept, but an XML declaration is only allowed at the very start of a document.
void appendGanttSvg(std::string &out, const qrn::Graph &graph, const Schedule &schedule,
                    const NodeName &name, const GanttOptions &options) {
  std::vector<qrn::node> rows;
  qrn::node n;
  forEach (n, graph.allNodes())
    rows.push_back(n);
  // Earliest start first; steps without a start (NaN) last; equal starts in node order.
  std::stable_sort(rows.begin(), rows.end(), [&](qrn::node a, qrn::node b) {
    // Plain x < y is false both ways for NaN, which would make it equivalent to every number and
    // break the strict weak ordering the sort requires.
    const double x = schedule.earliestStart[a.id], y = schedule.earliestStart[b.id];
    if (std::isnan(x) || std::isnan(y))
      return !std::isnan(x) && std::isnan(y);
    return x < y;
  });

  // Runs parallel to rows: names[i] belongs to rows[i], so rows must not be reordered from here
  // on.
  std::vector<std::string> names;
  names.reserve(rows.size());
  std::size_t widest = 1;
  // Starting at 0 keeps time zero on the axis; negative times move low further left. Latest
  // finishes are counted below as well, to leave room for the slack extensions.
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
  // A widest label of 10 characters gives 12 + 6.6 * 11 = 84.6 pixels. The cap of labelLength on
  // widest bounds the column at 282.6.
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
  appendEscaped(out, xmlSafe(options.title));
  out += ": total duration ";
  appendShortest(out, schedule.totalDuration);
  if (!options.unit.empty()) {
    out += ' ';
    appendEscaped(out, xmlSafe(options.unit));
  }
  out += "</text>\n";

  // Alternate row shading, so that a bar can be followed to its name across the chart.
  out += "<g fill=\"#f3f3f3\">\n";
  // Shades the second, fourth and further even rows; the others keep the white background.
  for (std::size_t i = 1; i < rows.size(); i += 2) {
    out += "<rect x=\"0\" y=\"";
    appendPixels(out, headerHeight + rowHeight * double(i));
    out += "\" width=\"";
    appendPixels(out, width);
    out += "\" height=\"";
    appendPixels(out, rowHeight);
    out += "\"/>\n";
  }
  out += "</g>\n";

  // The time axis: grid lines across every row, labels above and below.
  const double step = tickStep(high - low);
  // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 has the floored
  // logarithm -2 and gets 2, a step of 20 gets none.
  const int decimals = std::max(0, -int(std::floor(std::log10(step))));
  const double bottom = headerHeight + rowHeight * double(rows.size());
  out += "<g stroke=\"#cccccc\" stroke-width=\"1\">\n";
  // Collected while the grid lines are written and added after their group is closed, because text
  // inside it would inherit the grey stroke.
  std::string labels;
  // Starts at the first multiple of step not below low. Multiplying k rather than adding up step
  // keeps rounding errors from accumulating, and the small tolerance keeps a tick that falls on
  // high.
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
      // Rounding up a small negative quotient, as for low -3 and step 5, yields -0.0, which would
      // be printed with a minus sign.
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
    appendEscaped(out, xmlSafe(options.unit));
    out += ')';
  }
  out += "</text>\n</g>\n";

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const unsigned int id = rows[i].id;
    const double top = headerHeight + rowHeight * double(i);
    const double start = schedule.earliestStart[id], finish = schedule.earliestFinish[id];
    const double slack = schedule.slack[id];
    const bool critical = schedule.critical[id];
    // A title as first child of the group is shown by browsers as the tooltip of everything in the
    // row, label and bar alike.
    out += "<g><title>";
    appendEscaped(out, names[i]);
    out += ": start ";
    appendShortest(out, start);
    out += ", finish ";
    appendShortest(out, finish);
    out += ", slack ";
    appendShortest(out, slack);
    out += critical ? ", critical" : "";
    out += "</title>\n<text x=\"";
    appendPixels(out, labelWidth - 8);
    out += "\" y=\"";
    appendPixels(out, top + rowHeight / 2 + 4);
    out += "\" text-anchor=\"end\"";
    out += critical ? " font-weight=\"bold\">" : ">";
    // Shortening comes before escaping; the other way round, the cut could fall inside a reference
    // such as "&amp;" and its letters would count towards the length.
    appendEscaped(out, shortened(names[i], labelLength));
    out += "</text>\n";
    // Without finite times the row keeps its label and tooltip but gets no shape, since NaN or
    // infinity is no valid coordinate.
    if (std::isfinite(start) && std::isfinite(finish)) {
      // Ordered by min and max because SVG does not allow a rectangle of negative width.
      const double from = x(std::min(start, finish)), to = x(std::max(start, finish));
      const char *colour = critical ? criticalColour : otherColour;
      // Measured in pixels, so a very short step becomes a diamond too: when the axis spans 1800
      // units, one pixel is 2 units.
      if (to - from < 1) {
        // A step without duration is a milestone: a diamond at its time.
        const double cx = (from + to) / 2, cy = top + rowHeight / 2, r = barHeight / 2;
        out += "<path d=\"M";
        appendPixels(out, cx - r);
        out += ' ';
        appendPixels(out, cy);
        out += " L";
        appendPixels(out, cx);
        out += ' ';
        appendPixels(out, cy - r);
        out += " L";
        appendPixels(out, cx + r);
        out += ' ';
        appendPixels(out, cy);
        out += " L";
        appendPixels(out, cx);
        out += ' ';
        appendPixels(out, cy + r);
        out += " Z\" fill=\"";
        out += colour;
        out += "\"/>\n";
      } else {
        out += "<rect x=\"";
        appendPixels(out, from);
        out += "\" y=\"";
        appendPixels(out, top + (rowHeight - barHeight) / 2);
        out += "\" width=\"";
        appendPixels(out, to - from);
        out += "\" height=\"";
        appendPixels(out, barHeight);
        out += "\" fill=\"";
        out += colour;
        out += "\"/>\n";
      }
      // NaN fails the first comparison and infinity the second test. The strip begins where the
      // bar ends and is centred on the same line, 4 pixels high against 12.
      if (slack > 0 && std::isfinite(slack)) {
        out += "<rect x=\"";
        appendPixels(out, x(finish));
        out += "\" y=\"";
        appendPixels(out, top + (rowHeight - slackHeight) / 2);
        out += "\" width=\"";
        appendPixels(out, x(finish + slack) - x(finish));
        out += "\" height=\"";
        appendPixels(out, slackHeight);
        out += "\" fill=\"#9e9e9e\"/>\n";
      }
    }
    out += "</g>\n";
  }

  // Legend.
  const double legendY = height - 12;
  // The legend's baseline lies 28 pixels below the last row, nearly level with the axis title at
  // 30. They stay apart sideways: the title is centred at x 475.2 or more, the legend's last entry
  // starts at 224.
  out += "<g>\n<rect x=\"12\" y=\"";
  appendPixels(out, legendY - 9);
  out += "\" width=\"18\" height=\"10\" fill=\"";
  out += criticalColour;
  out += "\"/><text x=\"36\" y=\"";
  appendPixels(out, legendY);
  out += "\">critical</text>\n<rect x=\"100\" y=\"";
  appendPixels(out, legendY - 9);
  out += "\" width=\"18\" height=\"10\" fill=\"";
  out += otherColour;
  out += "\"/><text x=\"124\" y=\"";
  appendPixels(out, legendY);
  out += "\">with slack</text>\n<rect x=\"200\" y=\"";
  appendPixels(out, legendY - 6);
  out += "\" width=\"18\" height=\"4\" fill=\"#9e9e9e\"/><text x=\"224\" y=\"";
  appendPixels(out, legendY);
  out += "\">slack</text>\n</g>\n</svg>\n";
}

} // namespace qrun
