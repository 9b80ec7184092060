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

/// Numbers in files are read with the system's one number syntax.
using qrn::parseNumber;

/// The CSV reader splits a file into pieces of at least this many bytes, one per thread:
/// a smaller file is read on fewer threads. Tests lower it to split small files.
std::size_t &csvChunkBytes();

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_READERSUPPORT_H
