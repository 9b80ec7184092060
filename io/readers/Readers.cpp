// The reader of each input format.
#include "Readers.h"

namespace qrun {

bool readDocument(InputFormat format, const std::string &path, const ReadOptions &options,
                  GraphDocument &doc, ReadError &error) {
  switch (format) {
  case InputFormat::GraphML:
    return readGraphML(path, options, doc, error);
  case InputFormat::Csv:
    return readCsv(path, options, doc, error);
  case InputFormat::Tsv:
    return readTsv(path, options, doc, error);
  case InputFormat::Dot:
    return readDot(path, options, doc, error);
  case InputFormat::Gml:
    return readGml(path, options, doc, error);
  case InputFormat::Gexf:
    return readGexf(path, options, doc, error);
  }
  error = ReadError();
  error.file = path;
  error.message = "unknown input format";
  return false;
}

} // namespace qrun
