// Text forms shared by the readers and writers: numbers, and ids escaped for each output
// language.
#ifndef QUARN_RUN_TEXT_H
#define QUARN_RUN_TEXT_H

#include <string>
#include <string_view>

namespace qrun {

/// Significant digits of a number as written: 1 to 17, or ExactDigits for the shortest text
/// that reads back as the same double.
constexpr int ExactDigits = 0;
/// What a person reads in a message or the path: enough to keep every decimal typed into a
/// file, too few to show the last bits of a sum (9.624, not 9.623999999999999).
constexpr int ReadingDigits = 15;
/// The numbers drawn in a picture (SVG, a Gantt chart).
constexpr int DrawingDigits = 6;
/// The most digits a double needs, and what --digits takes at most.
constexpr int MaxDigits = 17;

/// Shortest text that reads back as the same double ("0.1", "1e+20", "inf", "nan"); -0 is
/// written as 0.
std::string formatNumber(double value);
/// Appends formatNumber(value) to out without a temporary string.
void appendNumber(std::string &out, double value);
/// The value rounded to digits significant digits (1 to MaxDigits) in the shorter of the
/// plain and the exponent form, as printf's %g ("9.624", "1.23457e+06"), trailing zeros
/// dropped; ExactDigits: as formatNumber.
std::string formatNumber(double value, int digits);
void appendNumber(std::string &out, double value, int digits);

/// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF).
bool isUtf8(std::string_view text);
/// True when text can stand in an XML 1.0 document: UTF-8 without the control characters
/// that XML forbids (all below U+0020 except tab, line feed and carriage return).
bool isXmlText(std::string_view text);

/// A CSV field (RFC 4180): quoted, with doubled quotes, when it holds a comma, a quote, a
/// line break or is empty; as it is otherwise.
void appendCsvField(std::string &out, std::string_view text);
/// A JSON string literal with its quotes. text must be UTF-8 (isUtf8).
void appendJsonString(std::string &out, std::string_view text);
/// Text escaped for XML character data and for attribute values in double quotes; tab and
/// line breaks become character references so that attribute normalisation keeps them.
void appendXmlEscaped(std::string &out, std::string_view text);
/// Text escaped for XML element content only, as markup read from a file is kept: tab and
/// line feed stay as they are, so that the markup keeps its layout; a carriage return
/// becomes a reference, since a parser would read a bare one as a line feed. Never for
/// attribute values, where a parser turns tab and line feed into spaces.
void appendXmlContentEscaped(std::string &out, std::string_view text);

/// text for a terminal line: control characters (and DEL) shown as \xNN, so that an id
/// from a file can neither break the line nor send escape sequences.
std::string displayText(std::string_view text);

/// displayText() of a node's name as one step of a line "a -> b -> c": a name that holds
/// " -> " is put in double quotes (with \" and \\ inside), so that the steps stay apart.
std::string pathStepText(std::string_view name);

} // namespace qrun

#endif // QUARN_RUN_TEXT_H
