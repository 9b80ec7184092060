// ReaderSupport: property naming, numbers and file access of the input readers.
#include "ReaderSupport.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>

namespace qrun {
namespace detail {

std::string propertyName(const std::string &name, const ReadOptions &options) {
  if (name == options.weightAttribute)
    return "dist";
  if (name == "dist")
    return "dist (input)";
  return name;
}

qrn::DoubleProperty *numericProperty(GraphDocument &doc, const std::string &name,
                                     const ReadOptions &options) {
  const std::string attached = propertyName(name, options);
  if (auto *existing = dynamic_cast<qrn::DoubleProperty *>(doc.graph->findProperty(attached)))
    return existing;
  auto *property = new qrn::DoubleProperty(doc.graph.get(), attached);
  doc.graph->attachLocalProperty(attached, property);
  if (attached == "dist")
    property->setAllEdgeValue(options.defaultWeight);
  return property;
}

void attachDefaultWeight(GraphDocument &doc, const ReadOptions &options) {
  if (doc.weightIndex < 0)
    numericProperty(doc, options.weightAttribute, options);
}

bool parseNumber(std::string_view text, double &value) {
  const char *begin = text.data();
  const char *end = begin + text.size();
  while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n'))
    ++begin;
  while (end != begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
    --end;
  if (begin != end && *begin == '+')
    ++begin;
  if (begin == end)
    return false;
  double parsed;
  const auto result = std::from_chars(begin, end, parsed);
  if (result.ptr != end)
    return false;
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow is infinite and underflow zero, with the sign of the text.
    parsed = std::strtod(std::string(begin, end).c_str(), nullptr);
  } else if (result.ec != std::errc()) {
    return false;
  }
  value = parsed;
  return true;
}

InputFile::~InputFile() {
  if (file != nullptr)
    std::fclose(file);
}

bool InputFile::open(const std::string &path, ReadError &error) {
  error.file = path;
  file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error.message = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(fileno(file), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error.message = "cannot read: is a directory";
      return false;
    }
    if (S_ISREG(info.st_mode))
      size = static_cast<std::uint64_t>(info.st_size);
  }
  return true;
}

} // namespace detail
} // namespace qrun
