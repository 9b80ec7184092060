// XmlScanner: a tokeniser for the plain XML that graph libraries write (networkx's and
// igraph's GraphML), run on several threads over a file in memory. It reads a subset of
// XML and says when a file is outside it, so that the caller reads that file with libxml2.
#ifndef QUARN_RUN_XMLSCANNER_H
#define QUARN_RUN_XMLSCANNER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qrun {
namespace detail {

/// One attribute of an element as written (prefix:name) and its value.
struct XmlAttribute {
  std::string_view name, value;
};

/// Receives a document's events in file order, as libxml2's SAX2 handlers would: the
/// namespace declarations of an element come first among its attributes, as libxml2 lists
/// them. A handler returns false to stop the scan.
class XmlEventSink {
public:
  virtual bool startElement(std::string_view name, const std::vector<XmlAttribute> &atts) = 0;
  virtual bool endElement(std::string_view name) = 0;
  virtual bool characters(std::string_view text) = 0;
  /// Characters that XmlScanOptions::parseNumber read as a number, with its value: the
  /// same text characters() would have had, parsed on a tokenising thread.
  virtual bool number(std::string_view text, double value) {
    static_cast<void>(value);
    return characters(text);
  }

protected:
  ~XmlEventSink() = default;
};

/// Where a document's bytes come from: read at any offset, from any thread.
class XmlSource {
public:
  virtual std::uint64_t size() const = 0;
  /// length bytes from offset into out; false when they cannot be read.
  virtual bool read(std::uint64_t offset, std::size_t length, char *out) const = 0;

protected:
  ~XmlSource() = default;
};

/// The subset read: UTF-8 as ASCII only (no byte above 0x7F), an XML declaration of
/// version 1.0 in UTF-8 or none, elements and attributes without entity or character
/// references, line ends without carriage returns, element names without a namespace
/// prefix and attribute prefixes declared on the element itself, comments;
/// no DTD, CDATA section or processing instruction.
struct XmlScanOptions {
  unsigned threads = 1;              ///< tokenising tasks at once; 1: all on the caller's thread
  std::size_t chunkBytes = 1u << 20; ///< a chunk's nominal size (cut at the next '<')
  /// When set, each run of characters between two tags is tried with it on the tokenising
  /// threads, and one that it reads goes to the sink's number(): the sink's own parsing
  /// then does not hold up the replay.
  bool (*parseNumber)(std::string_view text, double &value) = nullptr;
  /// Told after each chunk: the bytes handed over so far and the whole size.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

enum class XmlScan {
  Read,    ///< the whole document went to the sink
  Outside, ///< the document is not in the subset, or not well-formed: nothing is known
  Stopped, ///< a handler returned false
};

/// Reads and tokenises the document in chunks cut at element boundaries, on the process's
/// pool of threads (onThreads), and hands the events over in file order, from one thread at
/// a time (not always the caller's); a failed read makes the document Outside. Until the scan ends,
/// a handler may have had events from a document that turns out to be outside the subset.
XmlScan scanXml(const XmlSource &source, const XmlScanOptions &options, XmlEventSink &sink);

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_XMLSCANNER_H
