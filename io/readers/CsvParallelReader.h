// CsvParallelReader: a mapped CSV or TSV file parsed in chunks on several threads.
#ifndef QUARN_RUN_CSVPARALLELREADER_H
#define QUARN_RUN_CSVPARALLELREADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CsvHeader.h"
#include "MappedFile.h"

namespace qrun {
namespace detail {

/// Reads the body of a mapped CSV or TSV file in chunks, one per thread, after the serial
/// reader has read its header.
class CsvParallelReader : public CsvHeader {
public:
  /// A regular, uncompressed file: mapped, split at line ends and parsed in parallel. Gives
  /// Fallback for anything else and for any file that is not read as it stands (an error,
  /// a limit, a quoted line end at a split): the serial reader then reads it afresh, and
  /// says what is wrong exactly as it always does.
  enum class Mapped { Done, Fallback };
  static Mapped readMapped(InputFormat format, const std::string &path, const ReadOptions &options,
                           GraphDocument &doc, ReadError &error);

private:
  /// Takes over the header that the serial reader read.
  explicit CsvParallelReader(CsvHeader &&header) : CsvHeader(std::move(header)) {}

  /// Reads the rows of [body, end) of file.
  Mapped readBody(const MappedFile &file, const char *body, const char *end);
  struct Chunk;
  void parseChunk(Chunk &chunk, bool integers) const;
  bool edgeListRow(const char *&p, const char *end, std::vector<std::string_view> &cells,
                   std::size_t &count) const;
  bool integerSlots(std::vector<Chunk> &chunks, std::size_t &nodes);
  bool nameSlots(std::vector<Chunk> &chunks, std::size_t &nodes);
  void build(std::vector<Chunk> &chunks, std::size_t nodes);

  const char *progressChunk = nullptr; // the first chunk, which tells the progress
  std::size_t chunkCount = 0;
  std::uint64_t fileSize = 0;
  std::size_t shardCount = 1; // tables the names are spread over, one per thread
  /// The header's names of the end columns that are node ids of the file, found while the
  /// ids are numbered: a header that names nodes is the first edge.
  std::vector<std::string> headerIds;
};

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_CSVPARALLELREADER_H
