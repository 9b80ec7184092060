// Dot input of quarn-run.
#include "GraphDocument.h"

namespace qrun {

bool readDot(const std::string& path, const ReadOptions&, GraphDocument&, ReadError& error) {
  error.file = path;
  error.message = "reading dot is not implemented yet";
  return false;
}

} // namespace qrun
