// PythonData: a Python dict literal of names and numbers or strings.
#include "PythonData.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "ReaderSupport.h"

namespace qrun {
namespace detail {

namespace {

// Recursive-descent parser over one piece of text. Every method reads at the shared position and
// moves it past what it accepts; those that can fail return false with the reason left in why, so
// callers just pass the false on.
class DictParser {
public:
  DictParser(std::string_view text, std::string &why) : text(text), why(why) {}

  // Accepts {} as an empty result and a comma before the closing brace. On failure values keeps
  // the entries read so far, the last perhaps half filled.
  bool dict(std::vector<PythonValue> &values) {
    values.clear();
    space();
    if (!take('{'))
      return fail("a dict {...} expected");
    space();
    while (!take('}')) {
      PythonValue &value = values.emplace_back();
      if (!string(value.key))
        return false;
      // The new entry is already in values, so the search stops one short of the end; otherwise
      // each key would match itself.
      if (std::any_of(values.begin(), values.end() - 1,
                      [&](const PythonValue &v) { return v.key == value.key; }))
        return fail("'" + value.key + "' given twice");
      space();
      if (!take(':'))
        return fail("':' expected after '" + value.key + "'");
      space();
      // The opening quote alone decides between string and number, so '1.5' in quotes stays text.
      if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
        if (!string(value.text))
          return false;
      } else if (!number(value)) {
        return false;
      }
      space();
      // After a comma the loop tests for '}' again, which is what lets {'a': 1,} through.
      if (take(','))
        space();
      else if (at >= text.size() || text[at] != '}')
        return fail("',' or '}' expected after the value of '" + value.key + "'");
    }
    space();
    return at == text.size() || fail("text after the closing '}'");
  }

private:
  bool fail(std::string message) {
    why = std::move(message);
    return false;
  }
  // Line breaks are not skipped, so a dict spread over several lines is refused.
  void space() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
      ++at;
  }
  bool take(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }

  /// A str literal in single or double quotes with Python's escapes, as repr() writes it.
  bool string(std::string &out) {
    out.clear();
    if (at >= text.size() || (text[at] != '\'' && text[at] != '"'))
      return fail("a quoted name expected");
    const char quote = text[at++];
    while (at < text.size()) {
      const char c = text[at++];
      if (c == quote)
        return true;
      // Other bytes are copied as they are, so UTF-8 text passes through unchanged.
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // A backslash as the last byte has nothing to escape and ends in the error for an unclosed
      // string.
      if (at >= text.size())
        break;
      const char e = text[at++];
      switch (e) {
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'a':
        out.push_back('\a');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'v':
        out.push_back('\v');
        break;
      case 'x':
      case 'u':
      case 'U':
        if (!code(e == 'x' ? 2 : e == 'u' ? 4 : 8, 16, out))
          return false;
        break;
      default:
        if (e >= '0' && e <= '7') {
          // The first octal digit is part of the number, so step back to let code() read it: \101
          // gives 65, 'A'.
          --at;
          if (!code(3, 8, out))
            return false;
        } else if (e == '\\' || e == '\'' || e == '"') {
          out.push_back(e);
        } else { // Python keeps an unknown escape as it stands
          out.push_back('\\');
          out.push_back(e);
        }
      }
    }
    return fail("a string not closed");
  }

  /// The character of up to digits digits in base (exactly digits in base 16), as UTF-8.
  bool code(std::size_t digits, int base, std::string &out) {
    const std::size_t begin = at;
    std::size_t end = begin;
    while (end < text.size() && end - begin < digits &&
           (base == 16 ? std::isxdigit(static_cast<unsigned char>(text[end])) != 0
                       : text[end] >= '0' && text[end] <= '7'))
      ++end;
    unsigned long value = 0;
    // Octal may stop early, as in \0, but \x4 is refused for its missing digit.
    if (end == begin || (base == 16 && end - begin != digits) ||
        std::from_chars(text.data() + begin, text.data() + end, value, base).ec != std::errc())
      return fail("a bad escape in a string");
    at = end;
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return fail("an escape that is not a character");
    if (value < 0x80) {
      out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (value >> 6)));
      out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (value >> 12)));
      out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (value >> 18)));
      out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
    return true;
  }

  // Takes the longest run of characters a number or dotted name may have, perhaps none; whether it
  // is a number is left to parseNumber.
  std::string_view word() {
    const std::size_t begin = at;
    while (at < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '.' ||
            text[at] == '+' || text[at] == '-' || text[at] == '_'))
      ++at;
    return text.substr(begin, at - begin);
  }

  /// A number as repr() writes a float or an int (also inf and nan), or a NumPy scalar.
  bool number(PythonValue &value) {
    std::string_view token = word();
    // np.float64(1.5) yields the word np.float64, then the bracket, then 1.5 as the token. The
    // type name is not checked, and without a bracket the word itself goes to parseNumber.
    if ((token.substr(0, 3) == "np." || token.substr(0, 6) == "numpy.") && take('(')) {
      space();
      token = word();
      space();
      if (!take(')'))
        return fail("')' expected after the number of '" + value.key + "'");
    }
    value.isNumber = !token.empty() && parseNumber(token, value.number);
    if (!value.isNumber)
      return fail("the value of '" + value.key + "' is neither a number nor a string");
    return true;
  }

  // A view, not a copy: the caller's characters must outlive the parser.
  std::string_view text;
  std::string &why;
  // Next byte to read; never beyond text.size(), as each advance is checked first.
  std::size_t at = 0;
};

} // namespace

// why is written only on failure, so it means nothing after a true result.
bool parsePythonDict(std::string_view text, std::vector<PythonValue> &values, std::string &why) {
  return DictParser(text, why).dict(values);
}

} // namespace detail
} // namespace qrun
