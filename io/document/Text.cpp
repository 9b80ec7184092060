// Text forms shared by the writers: numbers, and ids escaped for each output language.
#include "Text.h"

#include <charconv>
#include <cstdint>

namespace qrun {

// Turns numbers and names into text for each output language, mostly by appending to a string the
// caller owns. The UTF-8 and XML checks share one decoder, nextCodePoint(), and change nothing.
// The escaping functions go byte by byte instead, which works on UTF-8 because the bytes of a
// multi-byte sequence are all 0x80 or above and so never match the ASCII characters they look for.
void appendNumber(std::string &out, double value) {
  if (value == 0)
    value = 0; // no "-0"
  char buffer[32];
  // The shortest form of a double takes at most 24 characters, sign and exponent included, so the
  // buffer is large enough.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string formatNumber(double value) {
  std::string text;
  appendNumber(text, value);
  return text;
}

void appendNumber(std::string &out, double value, int digits) {
  // Anything outside 1 to 17 gets the shortest exact form, so 0 and 20 give the same text.
  if (digits <= ExactDigits || digits > MaxDigits) {
    appendNumber(out, value);
    return;
  }
  if (value == 0)
    value = 0; // no "-0"
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  out.append(buffer, result.ptr);
}

std::string formatNumber(double value, int digits) {
  std::string text;
  appendNumber(text, value, digits);
  return text;
}

namespace {

/// Decodes one UTF-8 sequence at text[i]; false when it is malformed. On success i is past
/// it and codePoint holds its value.
bool nextCodePoint(std::string_view text, size_t &i, std::uint32_t &codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    codePoint = lead;
    ++i;
    return true;
  }
  size_t length;
  std::uint32_t min;
  // 0xC0 and 0xC1 could only start overlong forms, and 0x80 to 0xBF only continue a sequence, so
  // they fall through to the failure below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, codePoint = lead & 0x07;
  } else {
    return false;
  }
  // Checked before the continuation bytes are read, so that a sequence cut off at the end of text
  // is not read past it.
  if (text.size() - i < length)
    return false;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80)
      return false;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // min catches the overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below
  // 0x800.
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return false;
  i += length;
  return true;
}

void appendHexEscape(std::string &out, const char *prefix, unsigned value, int digits) {
  static const char hex[] = "0123456789abcdef";
  out += prefix;
  // Starts at the highest digit and keeps leading zeros: 0x1b with two digits gives "1b", with
  // four "001b".
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += hex[(value >> shift) & 0xF];
}

} // namespace

bool isUtf8(std::string_view text) {
  std::uint32_t codePoint;
  for (size_t i = 0; i < text.size();)
    if (!nextCodePoint(text, i, codePoint))
      return false;
  return true;
}

bool isXmlText(std::string_view text) {
  std::uint32_t codePoint;
  for (size_t i = 0; i < text.size();) {
    if (!nextCodePoint(text, i, codePoint))
      return false;
    if (codePoint < 0x20 && codePoint != '\t' && codePoint != '\n' && codePoint != '\r')
      return false;
    if (codePoint == 0xFFFE || codePoint == 0xFFFF)
      return false;
  }
  return true;
}

void appendCsvField(std::string &out, std::string_view text) {
  // An empty text skips this shortcut and comes out as a pair of quotes.
  if (!text.empty() && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    // A quote inside the field is doubled, so a"b is written as "a""b".
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
}

void appendJsonString(std::string &out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (u < 0x20 || u == 0x7F)
        appendHexEscape(out, "\\u", u, 4);
      else
        out += c;
    }
  }
  out += '"';
}

void appendXmlEscaped(std::string &out, std::string_view text) {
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

void appendXmlContentEscaped(std::string &out, std::string_view text) {
  for (const char c : text) {
    if (c == '\t' || c == '\n')
      out += c;
    else
      appendXmlEscaped(out, std::string_view(&c, 1));
  }
}

std::string displayText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F)
      appendHexEscape(shown, "\\x", u, 2);
    else
      shown += c;
  }
  return shown;
}

std::string pathStepText(std::string_view name) {
  if (name.find(" -> ") == std::string_view::npos)
    return displayText(name);
  std::string quoted = "\"";
  // displayText() runs first, so the backslash of an escape such as \x1b is doubled here as well.
  for (const char c : displayText(name)) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

} // namespace qrun
