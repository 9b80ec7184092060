// The value tables come out the same whatever the number of threads that format them.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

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
  std::string written(void (*writer)(const qrun::Results &, qrun::Sink &), unsigned int threads) {
    qrun::Results results{doc, *weights, *values, "value", {}, qrn::node()};
    results.threads = threads;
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

} // namespace
