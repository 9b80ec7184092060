// Csv input of quarn-run.
#include "GraphDocument.h"

namespace qrun {

bool readCsv(const std::string& path, const ReadOptions&, GraphDocument&, ReadError& error) {
  error.file = path;
  error.message = "reading csv is not implemented yet";
  return false;
}

} // namespace qrun
