// ReaderSupport: what the input readers share (numeric properties, numbers).
#ifndef QUARN_RUN_READERSUPPORT_H
#define QUARN_RUN_READERSUPPORT_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "GraphDocument.h"
#include "NameList.h"
#include "NameTable.h"

namespace qrun {
namespace detail {

/// Node and edge ids are unsigned ints with UINT_MAX as the invalid mark, so a graph holds
/// at most UINT_MAX - 1 of each.
constexpr unsigned long maxElements = UINT_MAX - 1UL;

/// The numeric attribute called name, attached to the graph under that name: a new
/// DoubleProperty, or the one already attached under it (keys of one name share one
/// property; node values and edge values have separate stores).
qrn::DoubleProperty *numericProperty(GraphDocument &doc, const std::string &name);

/// The values of one attribute of nodes or of edges as a reader meets them, element by
/// element in increasing order, before it knows whether every value is a number: numbers
/// while they all are, then texts, the numbers so far written back in their shortest form.
/// GML and node-link JSON gather their attributes so.
struct GatheredAttribute {
  std::string name;
  Domain domain = Domain::Edge;
  bool numeric = true;
  ElementValues values; ///< the carriers, with their texts once not numeric
  std::vector<std::pair<unsigned int, double>> numbers; ///< by carrier, while numeric
  /// The first value that is no number, where it stands, for an error about it.
  std::string firstText;
  unsigned long textLine = 0, textColumn = 0;
  unsigned int textElement = 0;

  /// Whether element already has a value.
  bool has(unsigned int element) const { return values.has(element); }
  /// Keeps element's value: number when it is one (isNumber), and text as the file writes
  /// it, where it stands in the file.
  void keep(unsigned int element, bool isNumber, double number, std::string text,
            unsigned long line, unsigned long column);
  /// Appends it to doc's attributes (a numeric one with its values in a DoubleProperty of
  /// its name), leaving this empty.
  void attachTo(GraphDocument &doc);
};

/// Numbers in files are read with the system's one number syntax.
using qrn::parseNumber;

/// The CSV reader splits a file into pieces of at least this many bytes, one per thread:
/// a smaller file is read on fewer threads. Tests lower it to split small files.
std::size_t &csvChunkBytes();

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_READERSUPPORT_H
