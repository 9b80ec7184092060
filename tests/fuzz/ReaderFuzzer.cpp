// ReaderFuzzer: libFuzzer target for one input reader, chosen when it is built.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "Readers.h"
#if defined(QUARN_FUZZ_GRAPHML)
#include "support/DocumentOutputs.h"
#endif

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
#elif defined(QUARN_FUZZ_JSON)
constexpr auto reader = qrun::readJson;
constexpr const char *suffix = ".json";
#else
#error                                                                                             \
    "define QUARN_FUZZ_CSV, QUARN_FUZZ_GRAPHML, QUARN_FUZZ_DOT, QUARN_FUZZ_GML, QUARN_FUZZ_GEXF or QUARN_FUZZ_JSON"
#endif

/// The readers take a path: each input goes to a file in memory of this process, named
/// through /proc/self/fd, so that no run leaves a file behind, however it ends.
int scratchDescriptor() {
  static const int fd = [] {
    const int made = memfd_create(suffix, MFD_CLOEXEC);
    if (made < 0)
      std::abort();
    return made;
  }();
  return fd;
}

const std::string &scratchFile() {
  static const std::string path = "/proc/self/fd/" + std::to_string(scratchDescriptor());
  return path;
}

#if defined(QUARN_FUZZ_GRAPHML)
/// Whether the read succeeded, its error, and the document in every output format.
std::string outcomeOf(bool ok, const qrun::GraphDocument &doc, const qrun::ReadError &error) {
  if (!ok)
    return "error " + error.toString();
  return qrun::test::documentOutputs(doc, "w");
}

/// The scanner, on small chunks and several threads, reads the input as libxml2 does.
void compareWithLibxml2(const qrun::ReadOptions &options) {
  qrun::ReadOptions threaded = options;
  threaded.threads = 3;
  qrun::GraphDocument scannedDoc, libxml2Doc;
  qrun::ReadError scannedError, libxml2Error;
  bool scanned = false;
  const bool scannedOk = qrun::detail::readGraphMLWith(scratchFile(), threaded, 16, scannedDoc,
                                                       scannedError, &scanned);
  if (!scanned)
    return; // libxml2 read it both times
  const bool libxml2Ok =
      qrun::detail::readGraphMLWith(scratchFile(), options, 0, libxml2Doc, libxml2Error, nullptr);
  if (outcomeOf(scannedOk, scannedDoc, scannedError) !=
      outcomeOf(libxml2Ok, libxml2Doc, libxml2Error))
    std::abort();
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const int fd = scratchDescriptor();
  if (ftruncate(fd, 0) != 0 ||
      (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
    std::abort();
  qrun::GraphDocument doc;
  qrun::ReadError error;
  qrun::ReadOptions options;
  options.numericEdgeAttribute = "w";
  if (!reader(scratchFile(), options, doc, error)) {
    // Every refusal names the file and says why.
    if (error.file != scratchFile() || error.message.empty())
      std::abort();
  } else if (doc.nodeNames.size() != doc.graph->numberOfNodes()) {
    std::abort();
  }
#if defined(QUARN_FUZZ_GRAPHML)
  compareWithLibxml2(options);
#endif
  return 0;
}
