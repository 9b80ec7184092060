// XmlSax: the SAX2 push parser of the XML readers, its errors and its exceptions.
#include "XmlSax.h"

#include <new>
#include <vector>

#include <libxml/SAX2.h>

#include "Input.h"

namespace qrun {
namespace detail {

XmlSaxReader::~XmlSaxReader() {
  if (parser == nullptr)
    return;
  // A DTD's declarations land in a document of the parser's own, which it does not free.
  if (parser->myDoc != nullptr)
    xmlFreeDoc(parser->myDoc);
  xmlFreeParserCtxt(parser);
}

void XmlSaxReader::stop() {
  if (parser != nullptr)
    xmlStopParser(parser);
}

unsigned long XmlSaxReader::currentLine() const {
  return parser != nullptr ? static_cast<unsigned long>(xmlSAX2GetLineNumber(parser)) : 0;
}

void XmlSaxReader::fail(std::string message, unsigned long atLine) {
  if (!error.message.empty())
    return;
  error.line = atLine != 0 ? atLine : currentLine();
  error.message = std::move(message);
  stop();
}

void XmlSaxReader::onError(void *context, xmlErrorPtr problem) {
  auto &me = *static_cast<XmlSaxReader *>(context);
  if (problem != nullptr && problem->code == XML_ERR_NO_MEMORY)
    me.outOfMemory = true;
  if (problem == nullptr || !me.xmlError.empty() || me.pending)
    return;
  const bool entity =
      problem->code == XML_ERR_UNDECLARED_ENTITY || problem->code == XML_WAR_UNDECLARED_ENTITY;
  if (problem->level != XML_ERR_FATAL && !entity)
    return;
  me.guarded([&] {
    me.xmlError = problem->message != nullptr ? problem->message : "malformed XML";
    while (!me.xmlError.empty() && (me.xmlError.back() == '\n' || me.xmlError.back() == ' '))
      me.xmlError.pop_back();
    if (entity)
      me.xmlError += " (entities of a DTD are not expanded)";
  });
  me.xmlErrorLine = problem->line > 0 ? static_cast<unsigned long>(problem->line) : 0;
  me.xmlErrorColumn = problem->int2 > 0 ? static_cast<unsigned long>(problem->int2) : 0;
  if (problem->level != XML_ERR_FATAL)
    me.stop();
}

bool XmlSaxReader::parse(Input &input, xmlSAXHandler handler, const std::string &path,
                         const ReadOptions &options) {
  xmlInitParser();
  handler.initialized = XML_SAX2_MAGIC;
  handler.serror = onError;
  // No entity declarations are kept, so references to entities of a DTD are errors rather
  // than expansions; no network access and no external DTD.
  parser = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, path.c_str());
  if (parser == nullptr)
    throw std::bad_alloc();
  xmlCtxtUseOptions(parser, XML_PARSE_NONET);

  std::vector<char> buffer(1 << 20);
  for (bool first = true;; first = false) {
    const long got = input.read(buffer.data(), buffer.size(), error);
    if (got < 0)
      return false;
    const bool last = got == 0;
    if (first && last) { // libxml2 would speak of "extra content"
      error.message = "no XML document: the input is empty";
      return false;
    }
    const int status = xmlParseChunk(parser, buffer.data(), static_cast<int>(got), last);
    if (pending)
      std::rethrow_exception(pending);
    if (outOfMemory)
      throw std::bad_alloc();
    if (!error.message.empty())
      return false;
    // The status also reports errors the parser went on after: only a stopped parser failed.
    if (!xmlError.empty() || (status != 0 && parser->disableSAX != 0)) {
      if (xmlError.empty())
        xmlError = "the parser stopped (code " + std::to_string(status) + ")";
      error.line = xmlErrorLine;
      error.column = xmlErrorColumn;
      // libxml2 calls a file that stops inside an element "extra content": name the element.
      if (last && parser->nameNr > 0 && parser->name != nullptr)
        error.message = std::string("XML error: the file ends inside <") +
                        reinterpret_cast<const char *>(parser->name) + ">";
      else
        error.message = "XML error: " + xmlError;
      return false;
    }
    if (options.progress)
      options.progress(input.consumed(), input.size());
    if (last)
      return true;
  }
}

} // namespace detail
} // namespace qrun
