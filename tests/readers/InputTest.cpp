// Tests of Input: formats told from the first bytes, and every reader on gzip and xz files,
// cut ones and standard input.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "Input.h"
#include "support/ReaderFiles.h"

namespace {

using qrun::test::scratchFile;
using qrun::test::scratchFolder;
using qrun::test::summary;

// The formats are told from sample beginnings, then whole inputs go through the readers by way of
// files and standard input, plain, gzip and xz. One table holds the same small graph in each
// format, so a single expected summary serves all readers. Another strings compressed members
// together with padding or garbage and states whether the result is read or which error it gives.
// Helpers pack the contents, and a guard object puts a file in place of standard input for as long
// as it lives.
struct Sniff {
  const char *head;
  // Holds either a format's name or, for a beginning that is refused, the text of the problem.
  const char *format;
};

std::ostream &operator<<(std::ostream &out, const Sniff &s) {
  return out << s.format << ": " << s.head;
}

class SniffFormat : public testing::TestWithParam<Sniff> {};

TEST_P(SniffFormat, TellsTheFormatFromTheFirstBytes) {
  std::string problem;
  const std::string format = qrun::sniffFormat(GetParam().head, problem);
  // An empty format means that the beginning was refused, and then the problem is compared
  // instead. One column of the table can so hold both kinds of outcome.
  EXPECT_EQ(format.empty() ? problem : format, GetParam().format);
}

// Several rows guard against searching for a word anywhere. The DOCTYPE row has a quoted > inside
// its declaration, so the first > is not its end. A CSV file with graph and digraph in its second
// line stays CSV, and so does a line of JSON where "nodes" is a value and not a key.
const Sniff sniffs[] = {
    {"<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">",
     "graphml"},
    {"\xEF\xBB\xBF<?xml version='1.0'?><!-- made by hand -->\n<!DOCTYPE graphml [ <!ENTITY a "
     "\">\"> ]>\n<graphml>",
     "graphml"},
    {"<?xml version=\"1.0\"?>\n<gexf xmlns=\"http://gexf.net/1.3\" version=\"1.3\">", "gexf"},
    {"<g:gexf xmlns:g=\"http://www.gexf.net/1.2draft\">", "gexf"},
    {"<?xml version=\"1.0\"?><svg/>",
     "an XML document whose root is <svg>, neither graphml nor gexf"},
    {"graph [\n  directed 1\n", "gml"},
    {"Creator \"igraph version 0.10.2 Thu Dec 24 06:59:48 2026\"\nVersion 1\ngraph\n[\n", "gml"},
    {"# a comment\ngraph [ directed 1 ]", "gml"},
    {"digraph G { a -> b }", "dot"},
    {"strict digraph { a -> b }", "dot"},
    {"// made by cmake\n/* and\n more */\n# 1 \"x.gv\"\nDiGraph {", "dot"},
    {"graph G { a -- b }", "dot"},
    {"source,target\ngraph,digraph\n", "csv"},
    // Node-link JSON, as networkx writes it ("nodes" after the graph's keys) and D3.
    {"{\"directed\": true, \"multigraph\": false, \"graph\": {}, \"nodes\": [", "json"},
    {"\xEF\xBB\xBF\n  {\"nodes\" : [{\"id\": \"a\"}], \"links\": []}", "json"},
    {"{\"name\": \"nodes\", \"values\": []}\n", "csv"},
    {"graph,[x\n", "csv"},
    {"", "csv"},
    // Edge lists: a comment line first (SNAP, KONECT), or fields separated by spaces; a tab
    // or a CSV separator is a CSV header's.
    {"# FromNodeId\tToNodeId\n1\t2\n", "edgelist"},
    {"% sym unweighted\n1 2\n", "edgelist"},
    {"\n  1 2  \n2 3\n", "edgelist"},
    {"a b {'weight': 3.0, 'label': 'x;y'}\n", "edgelist"},
    {"1\t2\n2\t3\n", "csv"},
    {"source, target\na, b\n", "csv"},
    {"\"a b\" c\n", "csv"},
};
INSTANTIATE_TEST_SUITE_P(Input, SniffFormat, testing::ValuesIn(sniffs));

// A .txt file: an edge list unless the first bytes show another format or CSV's separators.
TEST(SniffFormat, ATextFileIsAnEdgeListUnlessItShowsAnother) {
  // The first row shows the difference to the table above: numbers separated by a tab are CSV
  // there, but an edge list when the two flags below are set. Commas and semicolons still mean
  // CSV.
  const std::pair<const char *, const char *> cases[] = {
      {"1\t2\n", "edgelist"}, {"a\n", "edgelist"},           {"source,target\n", "csv"},
      {"a;b\n", "csv"},       {"digraph { a -> b }", "dot"}, {"graph [ directed 1 ]", "gml"},
  };
  for (const auto &[head, format] : cases) {
    std::string problem;
    EXPECT_EQ(qrun::sniffFormat(head, problem, true, true), format) << head;
  }
}

// One signature for all readers lets the table hold them as plain function pointers, which can
// also be compared, as is done below to single out readDot.
typedef bool (*Reader)(const std::string &, const qrun::ReadOptions &, qrun::GraphDocument &,
                       qrun::ReadError &);

/// One small graph a -> b (weight 2) in each format.
struct Format {
  // More than a label: it is compared with the result of sniffFormat and is also part of the
  // scratch files' names, so it must be spelled exactly as sniffFormat spells the format.
  const char *name;
  Reader reader;
  const char *content;
};

// Each content must describe the same graph with the same names, down to the edge attribute dist
// as a number. GML therefore quotes its ids, a and b, instead of using the customary integers.
const Format formats[] = {
    {"csv", qrun::readCsv, "source,target,dist\na,b,2\n"},
    {"graphml", qrun::readGraphML,
     "<graphml><key id=\"d\" for=\"edge\" attr.name=\"dist\" attr.type=\"double\"/><graph "
     "edgedefault=\"directed\"><node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\">"
     "<data key=\"d\">2</data></edge></graph></graphml>\n"},
    {"dot", qrun::readDot, "digraph { a -> b [dist=2] }\n"},
    {"gml", qrun::readGml,
     "graph [ directed 1 node [ id \"a\" ] node [ id \"b\" ] edge [ source \"a\" target \"b\" "
     "dist 2 ] ]\n"},
    {"gexf", qrun::readGexf,
     "<gexf><graph defaultedgetype=\"directed\"><attributes class=\"edge\"><attribute id=\"0\" "
     "title=\"dist\" type=\"double\"/></attributes><nodes><node id=\"a\"/><node id=\"b\"/>"
     "</nodes><edges><edge source=\"a\" target=\"b\"><attvalues><attvalue for=\"0\" "
     "value=\"2\"/></attvalues></edge></edges></graph></gexf>\n"},
    {"json", qrun::readJson,
     "{\"directed\": true, \"nodes\": [{\"id\": \"a\"}, {\"id\": \"b\"}], \"links\": "
     "[{\"source\": \"a\", \"target\": \"b\", \"dist\": 2}]}\n"},
};

std::ostream &operator<<(std::ostream &out, const Format &f) {
  return out << f.name;
}

enum class Packing { Gzip, Xz };

/// content compressed with gzip or xz, at most keep bytes of it.
std::string packedFile(Packing packing, const std::string &name, const std::string &content,
                       std::size_t keep = std::string::npos) {
  const std::string path = scratchFolder() + "/" + name;
  std::string packed;
  if (packing == Packing::Gzip) {
    gzFile out = gzopen(path.c_str(), "wb");
    // For gzip the data goes to the final path first and is then read back, as gzopen writes to
    // files and not to memory.
    gzwrite(out, content.data(), static_cast<unsigned>(content.size()));
    // Closing flushes the remaining data and writes the gzip trailer, so it has to come before the
    // file is read back.
    gzclose(out);
    std::ifstream in(path, std::ios::binary);
    packed.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    // The bound is the largest size the encoder can need for this content, so the buffer cannot be
    // too small for the single call.
    packed.resize(lzma_stream_buffer_bound(content.size()));
    std::size_t written = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(
                  6, LZMA_CHECK_CRC64, nullptr,
                  reinterpret_cast<const std::uint8_t *>(content.data()), content.size(),
                  reinterpret_cast<std::uint8_t *>(packed.data()), &written, packed.size()),
              LZMA_OK);
    // Drops the unused rest of the buffer, whose zero bytes would otherwise end up in the file
    // after the stream.
    packed.resize(written);
  }
  // Writes the file again under the same name, now cut to keep bytes. substr stops at the end of
  // the string, so the default of npos keeps everything.
  return scratchFile(name, packed.substr(0, keep));
}

std::string gzipFile(const std::string &name, const std::string &content) {
  return packedFile(Packing::Gzip, name, content);
}

/// The summary of what the format's reader reads from path, or "error".
std::string readAll(const Format &f, const std::string &path, qrun::ReadError &error,
                    const qrun::ReadOptions &options = {}) {
  qrun::GraphDocument doc;
  if (!f.reader(path, options, doc, error))
    return "error";
  // Without an attribute set in the options the summary takes dist, the name used throughout the
  // table of formats.
  return summary(doc, options.numericEdgeAttribute.empty() ? "dist" : options.numericEdgeAttribute);
}

/// Standard input comes from path while this lives.
struct StandardInputFrom {
  int saved;
  // The old descriptor is duplicated before anything replaces it, or there would be nothing to go
  // back to.
  explicit StandardInputFrom(const std::string &path) : saved(dup(STDIN_FILENO)) {
    const int fd = open(path.c_str(), O_RDONLY);
    // From here on descriptor 0 refers to the opened file, so closing fd leaves that file open
    // under the number 0.
    dup2(fd, STDIN_FILENO);
    close(fd);
  }
  ~StandardInputFrom() {
    // dup2 closes the file that descriptor 0 stood for and puts the former input back; the spare
    // copy is then no longer needed.
    dup2(saved, STDIN_FILENO);
    close(saved);
  }
};

std::string gzipped(const std::string &content) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // zlib format.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound depends on the settings chosen above, so it is asked for after the initialisation.
  std::string packed(deflateBound(&z, content.size()), '\0');
  // The cast satisfies zlib's non-const pointer type; deflate only reads its input.
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef *>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  // With all input present and room for the bound, one call has to finish the stream; anything but
  // Z_STREAM_END would mean incomplete data.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(z.total_out);
  deflateEnd(&z);
  return packed;
}

// Returns one complete xz stream, header to footer, so results can be appended to one another to
// form a file of several streams.
std::string xzed(const std::string &content) {
  std::string packed(lzma_stream_buffer_bound(content.size()), '\0');
  std::size_t written = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                    reinterpret_cast<const std::uint8_t *>(content.data()),
                                    content.size(), reinterpret_cast<std::uint8_t *>(packed.data()),
                                    &written, packed.size()),
            LZMA_OK);
  packed.resize(written);
  return packed;
}

/// A compressed CSV file as several members or streams, padding or garbage after them, and
/// what reading it gives: the summary, or the error after the file's name.
struct Stream {
  const char *name;
  std::string bytes;
  // An error is given from the colon on, because the name in front of it differs between the file
  // and standard input.
  std::string expected;
};

std::ostream &operator<<(std::ostream &out, const Stream &s) {
  return out << s.name;
}

// The second piece has no header line of its own, so it makes sense only as a continuation of the
// first: the two-edge summary appears just when the members are joined into one text. These
// strings must stay above the table of streams, which uses them while it is initialised; within
// one source file, initialisation follows the order of definition.
const std::string header = "source,target,dist\na,b,2\n", row = "b,c,3\n";
const std::string both = "nodes a b c; edges a>b=2 b>c=3; dist edge double: 2 3";
const std::string one = "nodes a b; edges a>b=2; dist edge double: 2";

/// The file: a member, then one whose first byte was flipped.
std::string flippedMember() {
  std::string second = gzipped(row);
  // Flipping the lowest bit turns the first byte from 1f into 1e, so the member no longer starts
  // with gzip's magic number and counts as garbage, not as a damaged member.
  second[0] = static_cast<char>(second[0] ^ 1);
  return gzipped(header) + second;
}

// The position is where the last good member or stream ends, not where the first odd byte stands:
// with four zeros of padding and then garbage, the expected byte is still the size of the first
// stream.
std::string garbageAt(const char *packing, std::size_t at) {
  return std::string(": cannot read the ") + packing + " data: trailing garbage at byte " +
         std::to_string(at) + ", after the end of the compressed data";
}

// What follows the first member decides the error. A single 1f is half a magic number and
// therefore garbage, while a full magic number with method 7 starts a member and fails on its
// method. The cut member keeps 12 bytes, the 10 of the gzip header and two of data, so it ends too
// early.
const Stream streams[] = {
    {"GzipMembers", gzipped(header) + gzipped(row), both},          // cat a.gz b.gz, pigz, bgzip
    {"GzipThenZeros", gzipped(header) + std::string(7, '\0'), one}, // as gzip -t
    {"GzipThenAFlippedMember", flippedMember(), garbageAt("gzip", gzipped(header).size())},
    {"GzipZerosThenGarbage", gzipped(header) + std::string(3, '\0') + "x",
     garbageAt("gzip", gzipped(header).size())},
    {"GzipThenHalfAMagicNumber", gzipped(header) + "\x1f",
     garbageAt("gzip", gzipped(header).size())},
    {"GzipThenABrokenMember", gzipped(header) + "\x1f\x8b\x07" + std::string(20, 'x'),
     ": cannot read the gzip data: unknown compression method"},
    {"GzipThenACutMember", gzipped(header) + gzipped(row).substr(0, 12),
     ": cannot read the gzip data: unexpected end of file"},
    {"XzStreams", xzed(header) + xzed(row), both},
    {"XzPaddingBetweenStreams", xzed(header) + std::string(8, '\0') + xzed(row), both},
    {"XzThenPadding", xzed(header) + std::string(4, '\0'), one},
    // xz -t: stream padding is a multiple of four bytes.
    {"XzThenThreeZeros", xzed(header) + std::string(3, '\0'), garbageAt("xz", xzed(header).size())},
    {"XzThenGarbage", xzed(header) + "garbage", garbageAt("xz", xzed(header).size())},
    {"XzPaddingThenGarbage", xzed(header) + std::string(4, '\0') + std::string(40, 'g'),
     garbageAt("xz", xzed(header).size())},
};

class CompressedStream : public testing::TestWithParam<Stream> {};

TEST_P(CompressedStream, IsReadToItsEndOrRefused) {
  const Stream &s = GetParam();
  const std::string path = scratchFile(std::string(s.name) + ".csv", s.bytes);
  for (const std::string &from : {path, std::string("-")}) {
    // Declared inside the loop, so standard input is restored at the end of the round; for the
    // plain path it stays null.
    std::unique_ptr<StandardInputFrom> redirect;
    if (from == "-")
      redirect = std::make_unique<StandardInputFrom>(path);
    qrun::GraphDocument doc;
    qrun::ReadError error;
    const bool ok = qrun::readCsv(from, {}, doc, error);
    // Both sides depend on ok. If a stream that should be refused is read, its summary is compared
    // with an error text and the test fails, and likewise the other way round.
    EXPECT_EQ(ok ? summary(doc, "dist") : error.toString(),
              ok ? s.expected : qrun::inputName(from) + s.expected)
        << from;
  }
}

INSTANTIATE_TEST_SUITE_P(Input, CompressedStream, testing::ValuesIn(streams));

class EveryReader : public testing::TestWithParam<Format> {};

// The same for every format, as all the contents describe one graph.
const char *const expected = "nodes a b; edges a>b=2; dist edge double: 2";

TEST_P(EveryReader, ReadsGzipAndXzWhateverTheName) {
  const Format &f = GetParam();
  for (const Packing packing : {Packing::Gzip, Packing::Xz}) {
    // The ending .txt says nothing of the packing or the format, so both have to be found from the
    // content.
    const std::string path = packedFile(packing, std::string(f.name) + "-packed.txt", f.content);
    qrun::ReadError error;
    std::uint64_t done = 0, total = 0;
    qrun::ReadOptions options;
    // Each call overwrites the last, so what remains after the read is the final report, which has
    // to show everything done.
    options.progress = [&](std::uint64_t d, std::uint64_t t) { done = d, total = t; };
    EXPECT_EQ(readAll(f, path, error, options), expected) << error.toString();
    std::string sniffed;
    ASSERT_TRUE(qrun::sniffFormat(path, sniffed, error));
    EXPECT_EQ(sniffed, f.name);
    if (f.reader != qrun::readDot) { // cgraph's reading reports no progress
      EXPECT_GT(total, 0u);
      EXPECT_EQ(done, total);
    }
  }
}

TEST_P(EveryReader, RefusesACutFile) {
  const Format &f = GetParam();
  // The 30 bytes kept below include the whole header, 10 bytes for gzip and 12 for xz, so the
  // packing is still recognised, but not the end of the data. The same error is expected for each
  // format, as the fault lies in the packing and not in the text.
  const std::string content = std::string(f.content) + std::string(4096, '\n');
  for (const Packing packing : {Packing::Gzip, Packing::Xz}) {
    const std::string path = packedFile(packing, std::string(f.name) + "-cut", content, 30);
    qrun::ReadError error;
    EXPECT_EQ(readAll(f, path, error), "error");
    EXPECT_EQ(error.toString(), path + ": cannot read the " +
                                    (packing == Packing::Gzip ? "gzip" : "xz") +
                                    " data: unexpected end of file");
  }
}

TEST_P(EveryReader, ReadsStandardInputAfterTellingItsFormat) {
  const Format &f = GetParam();
  for (const char *packing : {"plain", "gzip", "xz"}) {
    const std::string name = std::string(f.name) + "-stdin-" + packing;
    // The first letter is enough to choose: p for plain, g for gzip, and what remains is xz.
    const std::string path = packing[0] == 'p'   ? scratchFile(name, f.content)
                             : packing[0] == 'g' ? packedFile(Packing::Gzip, name, f.content)
                                                 : packedFile(Packing::Xz, name, f.content);
    // One redirection covers both calls below. The bytes taken to tell the format must still reach
    // the reader afterwards, or its graph would lack its beginning.
    StandardInputFrom redirect(path);
    qrun::ReadError error;
    std::string sniffed;
    ASSERT_TRUE(qrun::sniffFormat("-", sniffed, error)) << error.toString();
    EXPECT_EQ(sniffed, f.name) << packing;
    EXPECT_EQ(readAll(f, "-", error), expected) << packing << ": " << error.toString();
  }
}

TEST_P(EveryReader, ReadsStandardInputBesideAFileCalledDash) {
  // "-" is standard input, even in a folder that holds a file of that name (here an edge
  // list of another graph, which a reader that opened it would read without a word).
  const Format &f = GetParam();
  const std::string folder = scratchFolder() + "/dash-" + f.name;
  // The result is not checked; a folder left by an earlier run serves as well.
  mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/-") << "source,target,dist\nx,y,3\n";
  // Opened before the change of folder, so the path is resolved from the original one.
  StandardInputFrom redirect(scratchFile(std::string(f.name) + "-beside-dash", f.content));
  // With a null buffer, glibc allocates the string itself, which is why it is freed below.
  char *here = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  qrun::ReadError error;
  // The result is kept and compared only after the working folder is restored, since the folder
  // belongs to the whole process and later tests depend on it.
  const std::string read = readAll(f, "-", error);
  EXPECT_EQ(chdir(here), 0);
  free(here);
  EXPECT_EQ(read, expected) << error.toString();
}

TEST_P(EveryReader, NamesStandardInputInErrors) {
  const Format &f = GetParam();
  // Content that none of the formats accepts, so one file does for all readers.
  StandardInputFrom redirect(scratchFile("garbage", "\x01\x02 <<< [[["));
  qrun::ReadError error;
  EXPECT_EQ(readAll(f, "-", error), "error");
  // The user sees the words and not the dash that was passed as the path.
  EXPECT_EQ(error.file, "standard input");
}

TEST_P(EveryReader, RefusesAFolder) {
  qrun::ReadError error;
  EXPECT_EQ(readAll(GetParam(), scratchFolder(), error), "error");
  EXPECT_EQ(error.toString(), scratchFolder() + ": cannot read: is a directory");
}

INSTANTIATE_TEST_SUITE_P(Input, EveryReader, testing::ValuesIn(formats));

TEST(Input, PeekKeepsTheStartForTheReader) {
  const std::string path = gzipFile("peek.gz", "0123456789");
  qrun::Input input;
  qrun::ReadError error;
  ASSERT_TRUE(input.open(path, error));
  // Only the first four characters are compared, so peek may return more than it was asked for.
  EXPECT_EQ(input.peek(4, error).substr(0, 4), "0123");
  EXPECT_TRUE(input.compressed());
  char buffer[16];
  std::string all;
  // Reads of 3 do not line up with the 4 bytes peeked, so a seam between kept and newly read data
  // would show as a lost or doubled digit. The loop ends on 0 as well as on a negative result.
  for (long got; (got = input.read(buffer, 3, error)) > 0;)
    all.append(buffer, static_cast<std::size_t>(got));
  EXPECT_EQ(all, "0123456789");
  // Tells a normal end of the data from a failed read, as either one ends the loop.
  EXPECT_TRUE(error.message.empty()) << error.message;
}

} // namespace
