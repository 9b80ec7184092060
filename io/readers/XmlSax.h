// XmlSax: what the libxml2-based readers (GraphML, GEXF) share: a SAX2 push parser fed from
// an Input, its first fatal error kept with its place, and exceptions carried past
// libxml2's C code.
#ifndef QUARN_RUN_XMLSAX_H
#define QUARN_RUN_XMLSAX_H

#include <exception>
#include <string>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "GraphDocument.h"

namespace qrun {

class Input;

namespace detail {

/// The base of a SAX reader. The parser's user data is the XmlSaxReader itself: a derived
/// reader's handlers take it back with readerOf().
class XmlSaxReader {
public:
  XmlSaxReader(const XmlSaxReader &) = delete;
  XmlSaxReader &operator=(const XmlSaxReader &) = delete;

protected:
  explicit XmlSaxReader(ReadError &error) : error(error) {}
  ~XmlSaxReader();

  /// Parses input through handler's element and text callbacks (its error callback is this
  /// class's), telling options.progress after each block. False with error set when the
  /// XML is malformed or a handler failed; an exception a handler caught with guarded()
  /// is thrown again once the parser has returned.
  bool parse(Input &input, xmlSAXHandler handler, const std::string &path,
             const ReadOptions &options);

  template <typename Reader> static Reader &readerOf(void *context) {
    return static_cast<Reader &>(*static_cast<XmlSaxReader *>(context));
  }
  /// Runs a handler's work: the handlers are called from C code, which an exception must
  /// not cross, so one stops the parser and parse() throws it after the parser returned.
  template <typename Work> void guarded(Work &&work) noexcept {
    try {
      work();
    } catch (...) {
      if (!pending)
        pending = std::current_exception();
      stop();
    }
  }
  /// Stops the parser with a message about the current position, or atLine; the first
  /// message stays.
  void fail(std::string message, unsigned long atLine = 0);
  bool failed() const { return !error.message.empty(); }
  /// The line the parser is at, 0 when no parser runs.
  unsigned long currentLine() const;
  void stop();

  ReadError &error;
  xmlParserCtxtPtr parser = nullptr;

private:
  /// Keeps the first fatal error; warnings and namespace errors (an undeclared prefix in
  /// yEd markup, say) do not stop the reading. A reference to an undeclared entity is fatal
  /// here even where XML lets it pass (a file with an external DTD): it would be dropped
  /// from the text without a word.
  static void onError(void *context, xmlErrorPtr problem);

  std::exception_ptr pending; // what a handler threw
  bool outOfMemory = false;   // libxml2's own allocation failed
  std::string xmlError;       // the parser's first fatal error, and where it was found
  unsigned long xmlErrorLine = 0, xmlErrorColumn = 0;
};

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_XMLSAX_H
