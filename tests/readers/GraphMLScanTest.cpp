// GraphMLScanTest: the parallel scanner reads what libxml2 reads, byte for byte in every
// output, whatever the threads and the chunks; what it does not read goes to libxml2.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Readers.h"
#include "Threads.h"
#include "XmlScanner.h"
#include "support/DocumentOutputs.h"
#include "support/ReaderFiles.h"

namespace {

using qrun::GraphDocument;
using qrun::ReadError;
using qrun::ReadOptions;

// Each input is read several times and the results, held in this form, are compared. A reading
// with chunks of 0 bytes goes through libxml2 alone and is the reference; readings with other
// chunk sizes and thread counts must match it in success, error text and written outputs, and must
// use the scanner just when the table says so. The remaining tests feed compressed input to the
// same reading function, and call the scanner directly on text in memory with a sink that records
// the elements and the number of threads.
struct Read {
  bool ok = false;
  bool scanned = false;
  std::string error;
  std::string outputs; // documentOutputs()
};

/// The file read as readGraphML reads it (chunkBytes 0: libxml2 alone), written in each
/// output format with each node's value its id.
Read readAndWrite(const std::string &path, std::size_t chunkBytes, unsigned threads) {
  ReadOptions options;
  // The same attribute name has to go to documentOutputs below, so that the column read as the
  // edges' numbers is also the one written as the weight.
  options.numericEdgeAttribute = "weight";
  options.threads = threads;
  GraphDocument doc;
  ReadError error;
  Read read;
  // The last argument reports which path read the file, which neither the success nor the document
  // reveals.
  read.ok = qrun::detail::readGraphMLWith(path, options, chunkBytes, doc, error, &read.scanned);
  // A failed read leaves outputs empty, so two failures agree on it and are told apart by their
  // error text.
  if (!read.ok) {
    read.error = error.toString();
    return read;
  }
  read.outputs = qrun::test::documentOutputs(doc, "weight");
  return read;
}

struct File {
  const char *name;
  std::string content; // empty: the fixture of that name in tests/data/readers
  bool scanned;        // the scanner reads it (else libxml2 does)
  // gtest finds this by argument-dependent lookup when it prints a parameter. Without it, gtest
  // would dump the raw bytes of the struct.
  friend void PrintTo(const File &file, std::ostream *out) { *out << file.name; }
};

// Empty content means a fixture from the source tree, so an empty file cannot be asked for this
// way; the scan-empty case uses a single space instead.
std::string pathOf(const File &file) {
  return file.content.empty() ? std::string(QUARN_SOURCE_DIR "/tests/data/readers/") + file.name
                              : qrun::test::scratchFile(file.name, file.content);
}

/// networkx's form at some size: data on the graph, on nodes and on edges, keys with
/// defaults, edges before their nodes.
std::string networkxLike(int nodes) {
  // The keys are declared from d3 down to d0, so their order in the file follows neither their ids
  // nor their first use. The weight's key has a default of 7.5, which matters for the edges
  // written without a weight.
  std::string text = "<?xml version='1.0' encoding='utf-8'?>\n<graphml "
                     "xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
                     "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                     "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
                     "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">"
                     "<key id=\"d3\" for=\"edge\" attr.name=\"note\" attr.type=\"string\"/>\n"
                     "<key id=\"d2\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\">"
                     "<default>7.5</default></key>\n"
                     "<key id=\"d1\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
                     "<key id=\"d0\" for=\"graph\" attr.name=\"name\" attr.type=\"string\"/>\n"
                     "<graph edgedefault=\"directed\"><data key=\"d0\">big</data>\n";
  // Writing the edges first makes each one name its ends before any node has been declared.
  for (int i = 0; i < nodes; ++i) {
    // The remainder keeps the target among the declared nodes. With 3000 nodes, edge 0 goes to v3,
    // and edge 2999 goes to v2996, since 20996 less 6 times 3000 is 2996.
    const std::string target = std::to_string((i * 7 + 3) % nodes);
    text += "<edge source=\"v" + std::to_string(i) + "\" target=\"v" + target + "\" id=\"" +
            std::to_string(i) + "\">\n";
    // Two edges in three state a weight: edge 13 gets 2.25, as 13 % 11 is 2. Edges 0, 3, 6 and so
    // on have none and depend on the key's default.
    if (i % 3 != 0)
      text += "  <data key=\"d2\">" + std::to_string(i % 11) + ".25</data>\n";
    // The leading, trailing and doubled spaces are deliberate content: a reader that trimmed or
    // folded them would differ in the written outputs.
    if (i % 5 == 0)
      text += "  <data key=\"d3\"> text  of " + std::to_string(i) + " </data>\n";
    text += "</edge>\n";
  }
  // Going down from the highest number makes the order of declaration differ from the order in
  // which the edges first name the nodes. Every fourth node has a data child and a closing tag,
  // the others are self-closing, so both forms of an element occur.
  for (int i = nodes - 1; i >= 0; --i) {
    text += "<node id=\"v" + std::to_string(i) + "\"";
    text +=
        i % 4 == 0 ? "><data key=\"d1\">node " + std::to_string(i) + "</data></node>\n" : "/>\n";
  }
  return text + "</graph></graphml>\n";
}

/// gen_dag's form: nodes counted from 0 first, then edges with a weight each.
std::string countedLike(int nodes) {
  std::string text = "<?xml version='1.0' encoding='utf-8'?>\n<graphml "
                     "xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
                     "<key id=\"d0\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
                     "<graph edgedefault=\"directed\">";
  for (int i = 0; i < nodes; ++i)
    text += "<node id=\"" + std::to_string(i) + "\"/>\n";
  // Sources run through the nodes three times. With 2000 nodes the targets repeat on each pass, as
  // 7 * 2000 is a multiple of 2000: edges 0, 2000 and 4000 all go from 0 to 1, so parallel edges
  // have to be kept. The weights vary in sign and length: edge 0 has -6.0e-1 and edge 2000 has
  // 5.2000e-1, as 2000 % 13 - 6 is 5. All edges share the id 0.
  for (int i = 0; i < 3 * nodes; ++i)
    text += "<edge source=\"" + std::to_string(i % nodes) + "\" target=\"" +
            std::to_string((i * 7 + 1) % nodes) + "\" id=\"0\">\n  <data key=\"d0\">" +
            std::to_string(i % 13 - 6) + "." + std::to_string(i) + "e-1</data>\n</edge>\n";
  return text + "</graph></graphml>\n";
}

// A macro and not a constant, because adjacent string literals are joined by the compiler just
// when each one is a literal. It opens the graphml element, which each case closes itself, except
// where leaving it open is the point.
#define HEAD "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
// Gives the cases a numeric edge attribute, key w, and a text node attribute, key t. The same
// characters can then be tried as a number and as plain text: 007 under t has to keep its zeros.
#define KEYS                                                                                       \
  "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"                       \
  "<key id=\"t\" for=\"node\" attr.name=\"tag\" attr.type=\"string\"/>\n"

// A false in the last column does not mean that the read fails: entities, CDATA and prefixed
// elements are well-formed and simply left to libxml2, and the outputs must still match. The
// scan-tabbed-value case rests on XML's rule that a tab or line break inside an attribute value
// becomes a space, so the node written with a tab between a and b is the one that the edge calls
// "a b".
const std::vector<File> &files() {
  static const std::vector<File> list = {
      {"graphml-networkx.graphml", "", true},
      {"graphml-igraph.graphml", "", true}, // a comment, a line break in an attribute value
      {"graphml-yed.graphml", "", false},   // prefixed elements
      {"graphml-gephi.graphml", "", true},
      {"scan-networkx.graphml", networkxLike(3000), true},
      {"scan-counted.graphml", countedLike(2000), true},
      // Numbers: around spaces, split by a comment, as a string's text, and one before
      // markup, which is not a number then.
      {"scan-numbers.graphml",
       HEAD KEYS "<graph><node id=\"0\"><data key=\"t\">007</data></node><node id=\"1\"/>"
                 "<edge source=\"0\" target=\"1\"><data key=\"w\"> 2.5 </data></edge>"
                 "<edge source=\"1\" target=\"0\"><data key=\"w\">1<!-- c -->5</data></edge>"
                 "<edge source=\"0\" target=\"0\"><data key=\"w\">\n</data></edge>"
                 "<edge source=\"1\" target=\"1\"><data key=\"w\">-inf</data></edge>"
                 "</graph></graphml>",
       true},
      {"scan-number-then-markup.graphml",
       HEAD KEYS "<graph><node id=\"0\"/><edge source=\"0\" target=\"0\">\n<data key=\"w\">3"
                 "<b/></data></edge></graph></graphml>",
       false},
      {"scan-entities.graphml",
       HEAD KEYS "<graph><node id=\"R&amp;D\"/><node id=\"a&#60;b\"><data key=\"t\">x &gt; "
                 "y</data></node><edge source=\"R&amp;D\" target=\"a&#60;b\"/></graph></graphml>",
       false},
      {"scan-cdata.graphml",
       HEAD KEYS "<graph><node id=\"a\"><data key=\"t\"><![CDATA[<b>]]></data></node></graph>"
                 "</graphml>",
       false},
      {"scan-doctype.graphml",
       "<?xml version=\"1.0\"?><!DOCTYPE graphml><graphml><graph><node id=\"a\"/></graph>"
       "</graphml>",
       false},
      {"scan-instruction.graphml", HEAD "<graph><?stop here?><node id=\"a\"/></graph></graphml>",
       false},
      {"scan-comments.graphml",
       HEAD KEYS "<!-- one --><graph><node id=\"a\"><data key=\"t\">x<!-- two -->y</data>"
                 "</node></graph></graphml>\n<!-- three -->\n",
       true},
      {"scan-prefixed.graphml",
       "<?xml version=\"1.0\"?><g:graphml xmlns:g=\"http://graphml.graphdrawing.org/xmlns\">"
       "<g:graph><g:node id=\"a\"/></g:graph></g:graphml>",
       false},
      {"scan-markup.graphml",
       HEAD "<key id=\"m\" for=\"node\"/><graph><node id=\"a\"><data key=\"m\"> <b c=\"1\"/> "
            "<i>it</i></data></node></graph></graphml>",
       true},
      {"scan-latin1.graphml",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><graphml><graph><node id=\"\xe9\"/>"
       "</graph></graphml>",
       false},
      {"scan-utf8.graphml", HEAD "<graph><node id=\"\xc3\xa9\"/></graph></graphml>", false},
      {"scan-crlf.graphml", HEAD "<graph>\r\n<node id=\"a\"/>\r\n</graph></graphml>", false},
      {"scan-tabbed-value.graphml",
       HEAD KEYS "<graph><node id=\"a\tb\"/><node id=\"c\nd\"/><edge source=\"a b\" "
                 "target=\"c d\"/></graph></graphml>",
       true},
      {"scan-single-quotes.graphml",
       "<?xml version='1.0'?><graphml><key id='w' for='edge' attr.name='weight' "
       "attr.type='double'/><graph ><node  id = 'a' /><edge source='a' target='a'><data "
       "key='w'>2</data ></edge ></graph></graphml >",
       true},
      // Malformed: the scanner leaves each to libxml2, which names the fault.
      {"scan-mismatched.graphml", HEAD "<graph><node id=\"a\"></edge></graph></graphml>", false},
      {"scan-unclosed.graphml", HEAD "<graph><node id=\"a\"/>", false},
      {"scan-two-roots.graphml", HEAD "<graph/></graphml><graphml/>", false},
      {"scan-duplicate-attribute.graphml",
       HEAD "<graph><node id=\"a\" id=\"b\"/></graph></graphml>", false},
      {"scan-unquoted.graphml", HEAD "<graph><node id=a/></graph></graphml>", false},
      {"scan-lt-in-value.graphml", HEAD "<graph><node id=\"<\"/></graph></graphml>", false},
      {"scan-bad-comment.graphml", HEAD "<graph><!-- a -- b --></graph></graphml>", false},
      {"scan-text-outside.graphml", HEAD "<graph/></graphml>tail", false},
      {"scan-empty.graphml", " ", false},
      {"scan-undeclared-prefix.graphml", HEAD "<graph><node id=\"a\" y:w=\"1\"/></graph></graphml>",
       false},
      // Well-formed but refused by the reader: the error is libxml2's path's, line included.
      {"scan-undeclared-node.graphml",
       HEAD "<graph>\n<node id=\"a\"/>\n<edge source=\"a\" target=\"b\"/></graph></graphml>",
       false},
      {"scan-undeclared-key.graphml",
       HEAD "<graph><node id=\"a\">\n<data key=\"k\">1</data></node></graph></graphml>", false},
      {"scan-not-a-number.graphml",
       HEAD KEYS "<graph><node id=\"a\"/><edge source=\"a\" target=\"a\">\n<data "
                 "key=\"w\">x</data></edge></graph></graphml>",
       false},
  };
  return list;
}

class GraphMLScan : public testing::TestWithParam<File> {};

TEST_P(GraphMLScan, ReadsAsLibxml2Does) {
  const File &file = GetParam();
  // Resolved once, so that the reference and all other readings see the same file.
  const std::string path = pathOf(file);
  const Read expected = readAndWrite(path, 0, 1);
  // Guards the reference itself: had the scanner produced it, the comparisons below would set the
  // scanner against itself.
  EXPECT_FALSE(expected.scanned);
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    // Sizes of 1 and 5 bytes ask for cuts inside names, tags and numbers, the places where joining
    // chunks can go wrong. The largest, 1048576 bytes, exceeds either generated file. With four
    // thread counts this makes twenty readings of each input.
    for (const std::size_t chunkBytes : {std::size_t(1), std::size_t(5), std::size_t(64),
                                         std::size_t(4096), std::size_t(1) << 20}) {
      const std::string where =
          std::to_string(threads) + " threads, chunks of " + std::to_string(chunkBytes);
      const Read read = readAndWrite(path, chunkBytes, threads);
      // The choice between scanner and libxml2 must depend on the content alone, so it is checked
      // for every combination and not just once.
      EXPECT_EQ(read.scanned, file.scanned) << where;
      EXPECT_EQ(read.ok, expected.ok) << where;
      EXPECT_EQ(read.error, expected.error) << where;
      EXPECT_TRUE(read.outputs == expected.outputs) << where; // too long to print
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GraphMLScan, testing::ValuesIn(files()),
                         [](const testing::TestParamInfo<File> &info) {
                           // gtest accepts only letters, digits and underscores here, and the
                           // names must be unique: scan-crlf.graphml becomes scan_crlf_graphml, so
                           // two files that differ only in punctuation would clash.
                           std::string name = info.param.name;
                           // The cast in the loop is needed because std::isalnum is undefined for
                           // negative values, which a plain char can hold.
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

TEST(GraphMLScanInput, CompressedAndStandardInputGoToLibxml2) {
  // The length of 10 is passed explicitly because the gzip header contains zero bytes, and a
  // string built from the bare literal would end at the first one. What follows the header cannot
  // be decompressed, so the read has to fail.
  const std::string gzip = qrun::test::scratchFile(
      "scan.graphml.gz",
      std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "not a valid stream");
  // A chunk size above 0 would allow the scanner, so scanned being false shows that the compressed
  // input was turned away from it.
  const Read read = readAndWrite(gzip, 64, 2);
  EXPECT_FALSE(read.scanned);
  EXPECT_FALSE(read.ok);
}

/// A document in memory, for scanXml itself.
class TextSource : public qrun::detail::XmlSource {
public:
  explicit TextSource(std::string text) : text(std::move(text)) {}
  std::uint64_t size() const override { return text.size(); }
  // A range may end exactly at the end of the text but not beyond it: with 10 bytes, offset 8 and
  // length 2 succeed, length 3 returns false and copies nothing. No member is changed, so several
  // threads can read at the same time.
  bool read(std::uint64_t offset, std::size_t length, char *out) const override {
    if (offset + length > text.size())
      return false;
    std::memcpy(out, text.data() + offset, length);
    return true;
  }

private:
  std::string text;
};

/// The element names in the order the sink gets them, and the most threads the process had
/// while it got them.
class NameSink : public qrun::detail::XmlEventSink {
public:
  bool startElement(std::string_view name,
                    const std::vector<qrun::detail::XmlAttribute> &) override {
    // The name is copied, as a string_view does not keep the characters it points to alive after
    // the call.
    names.emplace_back(name);
    // On Linux this folder has one entry per thread of the process, so the count includes threads
    // that the scan knows nothing of. It is taken at each start tag because a thread started for
    // the scan might be gone by its end.
    const auto tasks = static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                      std::filesystem::directory_iterator()));
    mostThreads = std::max(mostThreads, tasks);
    return true;
  }
  bool endElement(std::string_view) override { return true; }
  bool characters(std::string_view) override { return true; }
  std::vector<std::string> names;
  std::size_t mostThreads = 0;
};

/// The scan's tokenising runs on the process's pool, which a run starts once: while the
/// events arrive, the process has no thread beside the pool's and the caller's. Scans from
/// inside the pool's tasks, two at once, still finish, each with its events in order.
TEST(GraphMLScanThreads, TheScanRunsOnThePool) {
  // The text comes to 2587 bytes, about 40 chunks of 64, so there is work for several threads and
  // many elements lie across a cut.
  std::string text = "<a>";
  // The root comes first, since its start tag precedes those of its children.
  std::vector<std::string> expected{"a"};
  for (int i = 0; i < 200; ++i) {
    const std::string name = "e" + std::to_string(i);
    text += "<" + name + ">x</" + name + ">";
    expected.push_back(name);
  }
  text += "</a>";
  const TextSource source(text);
  qrun::detail::XmlScanOptions options;
  options.threads = 4;
  options.chunkBytes = 64;
  NameSink sink;
  ASSERT_EQ(qrun::detail::scanXml(source, options, sink), qrun::detail::XmlScan::Read);
  EXPECT_EQ(sink.names, expected);
  // The 1 stands for the calling thread; a scan that started threads of its own beside the pool's
  // would go over the bound.
  EXPECT_LE(sink.mostThreads, 1 + qrun::pooledThreads());
  // One sink and one result per task, so that the two scans share just the source, which neither
  // changes.
  NameSink nested[2];
  qrun::detail::XmlScan results[2] = {};
  // Each task occupies a pool thread or the caller while its scan asks the same pool for work. If
  // a scan waited for a free thread without working itself, both could wait for ever and the test
  // would hang here.
  qrun::onThreads(
      2, [&](std::size_t i) { results[i] = qrun::detail::scanXml(source, options, nested[i]); });
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(results[i], qrun::detail::XmlScan::Read);
    EXPECT_EQ(nested[i].names, expected);
  }
}

} // namespace
