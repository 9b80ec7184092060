// ReaderFuzzer: libFuzzer target for one input reader, chosen when it is built.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "Readers.h"
#if defined(QUARN_FUZZ_GRAPHML) || defined(QUARN_FUZZ_EDGELIST)
#include "support/DocumentOutputs.h"
#endif
#if defined(QUARN_FUZZ_EDGELIST)
#include "CsvSerialReader.h"
#include "ReaderSupport.h"
#endif

namespace {

#if defined(QUARN_FUZZ_CSV)
constexpr auto reader = qrun::readCsv;
constexpr const char *suffix = ".csv";
#elif defined(QUARN_FUZZ_EDGELIST)
constexpr auto reader = qrun::readEdgeList;
constexpr const char *suffix = ".txt";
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
    "define QUARN_FUZZ_CSV, QUARN_FUZZ_EDGELIST, QUARN_FUZZ_GRAPHML, QUARN_FUZZ_DOT, QUARN_FUZZ_GML, QUARN_FUZZ_GEXF or QUARN_FUZZ_JSON"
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

#if defined(QUARN_FUZZ_GRAPHML) || defined(QUARN_FUZZ_EDGELIST)
/// Whether the read succeeded, its error, and the document in every output format.
std::string outcomeOf(bool ok, const qrun::GraphDocument &doc, const qrun::ReadError &error) {
  if (!ok)
    return "error " + error.toString();
  return qrun::test::documentOutputs(doc, "w");
}
#endif

#if defined(QUARN_FUZZ_EDGELIST)
/// The parallel reader, on small chunks and several threads, reads the input as the serial
/// reader does.
void compareWithSerial(qrun::InputFormat format, const qrun::ReadOptions &options) {
  qrun::ReadOptions threaded = options;
  threaded.threads = 3;
  qrun::detail::csvChunkBytes() = 16;
  qrun::GraphDocument parallelDoc, serialDoc;
  qrun::ReadError parallelError, serialError;
  const bool parallelOk =
      format == qrun::InputFormat::EdgeList
          ? qrun::readEdgeList(scratchFile(), threaded, parallelDoc, parallelError)
          : qrun::readCsv(scratchFile(), threaded, parallelDoc, parallelError);
  serialError.file = scratchFile();
  const bool serialOk =
      qrun::detail::CsvSerialReader(format, scratchFile(), options, serialDoc, serialError).read();
  if (outcomeOf(parallelOk, parallelDoc, parallelError) !=
      outcomeOf(serialOk, serialDoc, serialError))
    std::abort();
}
#endif

#if defined(QUARN_FUZZ_GRAPHML)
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
  qrun::ReadOptions options;
  options.numericEdgeAttribute = "w";
  const auto check = [&options](decltype(reader) read) {
    qrun::GraphDocument doc;
    qrun::ReadError error;
    if (!read(scratchFile(), options, doc, error)) {
      // Every refusal names the file and says why.
      if (error.file != scratchFile() || error.message.empty())
        std::abort();
    } else if (doc.nodeNames.size() != doc.graph->numberOfNodes()) {
      std::abort();
    }
  };
  check(reader);
#if defined(QUARN_FUZZ_EDGELIST)
  compareWithSerial(qrun::InputFormat::EdgeList, options);
  // The other reader of files without a header: CSV with --no-header.
  options.noHeader = true;
  check(qrun::readCsv);
  compareWithSerial(qrun::InputFormat::Csv, options);
  options.noHeader = false;
#endif
#if defined(QUARN_FUZZ_GRAPHML)
  compareWithLibxml2(options);
#endif
  return 0;
}
