// ReaderFuzzer: libFuzzer target for one input reader, chosen when it is built.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "GraphDocument.h"

namespace {

#if defined(QUARN_FUZZ_CSV)
constexpr auto reader = qrun::readCsv;
constexpr const char *suffix = ".csv";
#elif defined(QUARN_FUZZ_GRAPHML)
constexpr auto reader = qrun::readGraphML;
constexpr const char *suffix = ".graphml";
#elif defined(QUARN_FUZZ_DOT)
constexpr auto reader = qrun::readDot;
constexpr const char *suffix = ".dot";
#elif defined(QUARN_FUZZ_GML)
constexpr auto reader = qrun::readGml;
constexpr const char *suffix = ".gml";
#elif defined(QUARN_FUZZ_GEXF)
constexpr auto reader = qrun::readGexf;
constexpr const char *suffix = ".gexf";
#else
#error                                                                                             \
    "define QUARN_FUZZ_CSV, QUARN_FUZZ_GRAPHML, QUARN_FUZZ_DOT, QUARN_FUZZ_GML or QUARN_FUZZ_GEXF"
#endif

/// The readers take a path: each input goes to one scratch file of this process.
const std::string &scratchFile() {
  static const std::string path = [] {
    std::string pattern = std::string("/tmp/quarn-fuzz-XXXXXX") + suffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(std::string(suffix).size()));
    if (fd < 0)
      std::abort();
    close(fd);
    std::atexit([] { std::remove(scratchFile().c_str()); });
    return pattern;
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::FILE *file = std::fopen(scratchFile().c_str(), "wb");
  if (file == nullptr)
    std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size)
    std::abort();
  std::fclose(file);
  qrun::GraphDocument doc;
  qrun::ReadError error;
  qrun::ReadOptions options;
  options.weightAttribute = "w";
  if (!reader(scratchFile(), options, doc, error)) {
    // Every refusal names the file and says why.
    if (error.file != scratchFile() || error.message.empty())
      std::abort();
  } else if (doc.nodeNames.size() != doc.graph->numberOfNodes()) {
    std::abort();
  }
  return 0;
}
