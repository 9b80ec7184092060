// The value tables come out the same whatever the number of threads that format them, with
// their numbers written to the digits asked for.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Text.h"
#include "Writers.h"

namespace {

/// A document of nodes without edges whose names need quoting and repeat (so the tables
/// carry the ids too), and values of every kind a number can be written as.
struct ValueTable {
  qrun::GraphDocument doc;
  qrn::DoubleProperty *weights = nullptr;
  std::unique_ptr<qrn::DoubleProperty> values;

  explicit ValueTable(unsigned int nodes) {
    doc.graph.reset(qrn::newGraph());
    weights = doc.graph->getLocalProperty<qrn::DoubleProperty>("dist");
    values = std::make_unique<qrn::DoubleProperty>(doc.graph.get());
    for (unsigned int i = 0; i < nodes; ++i) {
      const qrn::node n = doc.graph->addNode();
      doc.nodeNames.push_back("n" + std::to_string(i));
      doc.shownNames.push_back(i % 7 == 0 ? "with \"quote\", comma"
                                          : "name " + std::to_string(i / 3));
      const double kinds[] = {i * 0.1, -1.0 / (i + 1), 1e300 * i,
                              std::numeric_limits<double>::quiet_NaN(), 0.0};
      values->setNodeValue(n, kinds[i % 5]);
    }
    doc.shownNamesRepeat = true;
  }
  std::string written(void (*writer)(const qrun::Results &, qrun::Sink &), unsigned int threads,
                      std::optional<int> digits = std::nullopt) {
    qrun::Results results{doc, *weights, *values, "value", {}, qrn::node()};
    results.threads = threads;
    results.digits = digits;
    qrun::Sink out(-1);
    writer(results, out);
    return std::move(out.text);
  }
};

TEST(WriterThreads, SameTablesOnAnyNumberOfThreads) {
  // Enough rows for several blocks per thread, and a last block that is not full.
  for (const unsigned int nodes : {0u, 1u, 100u, 200003u}) {
    ValueTable table(nodes);
    for (const auto writer : {&qrun::writeCsv, &qrun::writeJson}) {
      const std::string serial = table.written(writer, 1);
      for (const unsigned int threads : {2u, 3u, 16u})
        EXPECT_EQ(table.written(writer, threads), serial)
            << nodes << " nodes, " << threads << " threads";
    }
  }
}

struct DigitsCase {
  double value;
  int digits;
  const char *text;
};

TEST(NumberDigits, RoundedToTheDigitsAsked) {
  const double inf = std::numeric_limits<double>::infinity();
  const DigitsCase cases[] = {
      // A sum's last bits: gone at 15, back at 17 and in the exact form.
      {0.1 + 0.2, qrun::ReadingDigits, "0.3"},
      {0.1 + 0.2, qrun::MaxDigits, "0.30000000000000004"},
      {0.1 + 0.2, qrun::ExactDigits, "0.30000000000000004"},
      {9.623999999999999, qrun::ReadingDigits, "9.624"},
      // Fewer digits than the value has: rounded, in the exponent form when shorter.
      {1234567, qrun::DrawingDigits, "1.23457e+06"},
      {1234567, qrun::ReadingDigits, "1234567"},
      {9.9999996, qrun::DrawingDigits, "10"},
      {-0.000012345678, 3, "-1.23e-05"},
      {0.5, 1, "0.5"},
      // Trailing zeros dropped; what has no digits is as in the exact form.
      {100000, qrun::DrawingDigits, "100000"},
      {-0.0, qrun::DrawingDigits, "0"},
      {-inf, qrun::DrawingDigits, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 3, "nan"},
      // Out of range: the exact form.
      {0.1 + 0.2, 18, "0.30000000000000004"},
  };
  for (const DigitsCase &c : cases)
    EXPECT_EQ(qrun::formatNumber(c.value, c.digits), c.text) << c.value << ", " << c.digits;
}

TEST(NumberDigits, TheTablesTakeTheResultsDigits) {
  ValueTable table(3);
  table.values->setNodeValue(qrn::node(1), 0.1 + 0.2);
  table.values->setNodeValue(qrn::node(2), 1234567);
  EXPECT_EQ(table.written(&qrun::writeCsv, 1),
            "node,id,value\n\"with \"\"quote\"\", comma\",n0,0\nname 0,n1,0.30000000000000004\n"
            "name 0,n2,1234567\n");
  EXPECT_EQ(
      table.written(&qrun::writeCsv, 1, 2),
      "node,id,value\n\"with \"\"quote\"\", comma\",n0,0\nname 0,n1,0.3\nname 0,n2,1.2e+06\n");
  EXPECT_EQ(table.written(&qrun::writeJson, 1, qrun::ExactDigits),
            "[\n  {\"node\": \"with \\\"quote\\\", comma\", \"id\": \"n0\", \"value\": 0},\n"
            "  {\"node\": \"name 0\", \"id\": \"n1\", \"value\": 0.30000000000000004},\n"
            "  {\"node\": \"name 0\", \"id\": \"n2\", \"value\": 1234567}\n]\n");
}

} // namespace
