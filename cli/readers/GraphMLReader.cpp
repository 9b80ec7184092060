// GraphML input of quarn-run.
#include "GraphDocument.h"

namespace qrun {

bool readGraphML(const std::string& path, const ReadOptions&, GraphDocument&, ReadError& error) {
  error.file = path;
  error.message = "reading graphml is not implemented yet";
  return false;
}

} // namespace qrun
