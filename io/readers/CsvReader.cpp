// CsvReader: edge lists in CSV or TSV with a header row, RFC 4180 quoting, and without one.
#include "Readers.h"

#include "CsvParallelReader.h"
#include "CsvSerialReader.h"

namespace qrun {

namespace {

/// A regular file by the parallel reader; anything else, and any file it does not read as it
/// stands, by the serial reader, afresh.
bool readDelimited(InputFormat format, const std::string &path, const ReadOptions &options,
                   GraphDocument &doc, ReadError &error) {
  error = ReadError();
  error.file = path;
  if (detail::CsvParallelReader::readMapped(format, path, options, doc, error) ==
      detail::CsvParallelReader::Mapped::Done)
    return true;
  doc = GraphDocument();
  error = ReadError();
  error.file = path;
  return detail::CsvSerialReader(format, path, options, doc, error).read();
}

} // namespace

bool readCsv(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error) {
  return readDelimited(InputFormat::Csv, path, options, doc, error);
}

bool readTsv(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error) {
  return readDelimited(InputFormat::Tsv, path, options, doc, error);
}

bool readEdgeList(const std::string &path, const ReadOptions &options, GraphDocument &doc,
                  ReadError &error) {
  return readDelimited(InputFormat::EdgeList, path, options, doc, error);
}

} // namespace qrun
