// Text forms shared by the readers and writers: numbers, and ids escaped for each output
// language.
#ifndef QUARN_RUN_TEXT_H
#define QUARN_RUN_TEXT_H

#include <string>
#include <string_view>

namespace qrun {

/// Shortest text that reads back as the same double ("0.1", "1e+20", "inf", "nan"); -0 is
/// written as 0.
std::string formatNumber(double value);
/// Appends formatNumber(value) to out without a temporary string.
void appendNumber(std::string &out, double value);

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
