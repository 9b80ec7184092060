// CsvSerialReader: CSV and TSV read row by row through Input, from any input.
#ifndef QUARN_RUN_CSVSERIALREADER_H
#define QUARN_RUN_CSVSERIALREADER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CsvHeader.h"
#include "ReaderSupport.h"

namespace qrun {
namespace detail {

/// Reads a CSV or TSV file in blocks through Input (so also standard input and compressed
/// files) with a state machine over RFC 4180's quoting, row after row.
class CsvSerialReader : public CsvHeader {
public:
  using CsvHeader::CsvHeader;

  /// Reads the whole file into doc; false with error set.
  bool read();
  /// Reads only the header row of the text at data, size bytes from the start of the file
  /// (doc's graph made already): where the body starts, past the header's line end. Null
  /// when the header is refused or not whole in its first megabyte: the caller then leaves
  /// the file to read() (on a fresh document), which says what is wrong.
  const char *readHeader(const char *data, std::size_t size);

  /// When set, every row that is not blank, the header first, goes to rows instead of
  /// becoming nodes and edges: its fields (a row longer than the header keeps the header's
  /// count of fields and counts the rest in extra). False from it ends reading (error set
  /// by it). For tables of other shapes than an edge list, such as a node table.
  std::function<bool(const std::vector<Field> &fields, std::size_t count, std::size_t extra)> rows;

private:
  // An edge list's line: FieldStart at its start, Unquoted in a field, Gap between fields,
  // Rest in networkx's data dict (to the line end), Comment in a comment line.
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, Gap, Rest, Comment };

  bool parse(const char *data, std::size_t size);
  bool parseEdgeList(const char *data, std::size_t size);
  /// Ends an edge list's row at the line end c (or at the end of the file, c 0).
  bool endListLine(char c, const char *p, const char *data);
  bool recordEdgeListNow();
  bool edgeData(qrn::edge e, const std::string &text, unsigned long atLine);
  void beginField();
  bool endField();
  bool endRecord();
  /// Ends the row at the line end c, which is at p in the chunk that starts at data; false
  /// when the row is refused (error set). Sets headerEnd once the header is read when only
  /// the header is wanted.
  bool endLine(char c, const char *p, const char *data) {
    afterCarriageReturn = c == '\r';
    endField();
    if (!endRecord())
      return false;
    rowStart = consumed + static_cast<std::uint64_t>(p - data) + 1;
    ++line;
    if (stopAfterHeader && haveHeader)
      headerEnd = p + 1;
    return true;
  }
  bool record();
  bool recordNow();
  bool batchRow();
  void resolvePending();
  qrn::node nodeOf(const std::string &name, unsigned long atLine, bool &ok);
  /// The fields kept of a row: the header's columns, or an edge list's three.
  std::size_t fieldSlots() const { return edgeList() ? 3 : columns.size(); }

  bool stopAfterHeader = false;    // parse() returns once the header is read
  const char *headerEnd = nullptr; // where it stopped then
  State state = State::FieldStart;
  bool afterCarriageReturn = false; // the last character ended a line with CR
  unsigned long line = 1;
  std::vector<Field> fields; // reused from record to record: no allocation per cell
  std::size_t fieldCount = 0;
  // Fields of a row past the header's columns, only counted: they all use one more slot of
  // fields, so that a row of commas does not grow it.
  std::size_t extraFields = 0;
  std::uint64_t consumed = 0; // bytes parsed before the current chunk
  std::uint64_t rowStart = 0; // offset of the first byte of the current row
  detail::NameTable names;
  // Rows whose ends are looked up together (NameBatch), and their values.
  detail::NameBatch pendingNames;
  std::size_t pendingRows = 0;
  std::vector<double> pendingValues; // value column i of pending row r at r * columns + i
  std::vector<char> pendingHas;      // whether that cell had a value
};

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_CSVSERIALREADER_H
