// CsvHeader: the CSV readers' shared part: row limits, separator, the header's columns.
#ifndef QUARN_RUN_CSVHEADER_H
#define QUARN_RUN_CSVHEADER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Formats.h"
#include "GraphDocument.h"

namespace qrun {
namespace detail {

/// The longest row read, in bytes: a longer one (an endless line from /dev/zero, say) is an
/// error rather than all of memory. Fields, and so node ids, are bounded with it.
constexpr std::uint64_t maxRowBytes = std::uint64_t(64) << 20;
constexpr const char *maxRowText = "64 MB";
/// The most columns a header may have; each costs a field slot while the header is read.
constexpr std::size_t maxColumns = std::size_t(1) << 20;

/// One field of the record being read, and the line it started on.
struct Field {
  std::string text;
  unsigned long line = 0;
  bool quoted = false;
};

/// The header of a CSV or TSV file and what it decides: the separator, the end columns,
/// the value columns and the attributes they feed. The serial reader reads the header row
/// into it; the parallel reader takes it over from there. A file without a header (an edge
/// list, or CSV with --no-header) has the columns source, target and, when its first row
/// has a third field, weight.
class CsvHeader {
public:
  CsvHeader(InputFormat format, const std::string &path, const ReadOptions &options,
            GraphDocument &doc, ReadError &error)
      : format(format), path(path), options(options), doc(doc), error(error) {}

protected:
  /// Steps data past the byte order mark some spreadsheets write, and takes the separator:
  /// --delimiter's, a tab for TSV, else the one the header row shows (sniffed in the first
  /// megabyte of data).
  void chooseSeparator(const char *&data, std::size_t &size);
  /// Takes the first fieldCount fields, which end on line, as the header row, and attaches
  /// the value columns' attributes to doc; false with error set when it is refused.
  bool header(const std::vector<Field> &fields, std::size_t fieldCount, unsigned long line);
  bool endColumns(unsigned long line);
  /// Takes the columns of a file without a header from its first row.
  bool dataColumns(const std::vector<Field> &fields, std::size_t fieldCount, unsigned long line);
  /// Adds the value column name (an edge list's "weight", or the key of its data) and its
  /// numeric attribute, or the attribute of that name that the data made already.
  void addValueColumn(const std::string &name);
  /// False, with error set, when the name of an end column in the header is a node id of
  /// the file, as isNode tells: the header is then the first edge.
  bool headerNamesNoNode(const std::function<bool(std::string_view)> &isNode);
  bool edgeList() const { return format == InputFormat::EdgeList; }
  /// No header row: an edge list, or CSV read with --no-header.
  bool headless() const { return edgeList() || options.noHeader; }
  bool fail(unsigned long atLine, std::string message) {
    error.line = atLine;
    error.message = std::move(message);
    return false;
  }

  const InputFormat format; // Csv, Tsv or EdgeList
  const std::string &path;
  const ReadOptions &options;
  GraphDocument &doc;
  ReadError &error;

  char separator = ',';
  bool separatorSniffed = false; // not given: told from the header
  bool haveHeader = false;       // the columns are known
  unsigned long headerLine = 0;  // the line of the header row
  std::uint64_t headerStart = 0; // headless: the offset of the first row
  std::vector<std::string> columns;
  std::size_t sourceColumn = 0, targetColumn = 1;
  std::vector<std::size_t> valueColumns; // the other columns, in the file's order
  std::vector<int> columnAttribute;      // attribute index of each value column
  /// An edge list whose first row has networkx's data of one numeric entry: its key, the
  /// value column, whose values the parallel reader reads after dataPrefix ({'key': ).
  std::string dataKey, dataPrefix;
};

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_CSVHEADER_H
