// GraphDocument: a graph read from a file, with what it takes to write it back. The
// readers that fill one are declared in Readers.h.
#ifndef QUARN_RUN_GRAPHDOCUMENT_H
#define QUARN_RUN_GRAPHDOCUMENT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "NameList.h"

namespace qrun {

/// Which elements an attribute describes.
enum class Domain { Graph, Node, Edge, All };

/// The name of a domain as a GraphML <key for="..."> gives it: "graph", "node", "edge" or
/// "all".
const char *domainName(Domain domain);
/// The domain of that name; false for any other (GraphML's "graphml", "port", "hyperedge").
bool domainNamed(std::string_view name, Domain &domain);

/// The values one attribute has on one kind of element, by element id: which elements carry
/// one of their own, and its text where kept (numeric values live in a DoubleProperty). An
/// attribute that few elements carry costs as many of those, not as the graph: the carriers
/// are kept in a sorted list, which turns into one bit per element once most elements
/// carry a value and none has a text (a CSV column).
class ElementValues {
public:
  /// Whether element id has a value of its own.
  bool has(std::size_t id) const {
    if (dense)
      return id < bits.size() && bits[id];
    return find(id) != npos;
  }
  /// The text of element id; empty when it has none.
  std::string_view text(std::size_t id) const {
    const std::size_t at = dense || texts.empty() ? npos : find(id);
    return at == npos ? std::string_view() : std::string_view(texts[at]);
  }
  /// Marks element id as carrying a value kept elsewhere; false when it already did.
  bool mark(std::size_t id) {
    if (dense) {
      if (bits.size() <= id)
        bits.resize(std::max({id + 1, 2 * bits.size(), std::size_t(1024)}));
      if (bits[id])
        return false;
      bits[id] = true;
      ++count;
      return true;
    }
    return insert(id, nullptr);
  }
  /// Gives element id the text value, replacing the one it had; false when it had one.
  bool setText(std::size_t id, std::string value);
  /// Marks elements 0..n-1 as all carrying a value kept elsewhere.
  void markAll(std::size_t n);
  /// How many elements carry a value.
  std::size_t size() const { return count; }
  /// Calls f(id, text) for each carrier in increasing id order (text empty when none).
  template <typename F> void visit(F &&f) const {
    if (dense) {
      for (std::size_t id = 0; id < bits.size(); ++id)
        if (bits[id])
          f(id, std::string_view());
      return;
    }
    for (std::size_t k = 0; k < ids.size(); ++k)
      f(std::size_t(ids[k]), texts.empty() ? std::string_view() : std::string_view(texts[k]));
  }
  /// Applies f to every text, in place (GraphML escapes them when a key turns out markup).
  template <typename F> void transformTexts(F &&f) {
    for (std::string &value : texts)
      value = f(value);
  }

private:
  static constexpr std::size_t npos = std::size_t(-1);
  /// The position of id in ids, or npos. The readers give ids in increasing order, so an
  /// attribute every element carries finds each id at its own position.
  std::size_t find(std::size_t id) const;
  /// Adds id (with *value when not null) to the sorted list; false when it is there.
  bool insert(std::size_t id, std::string *value);
  /// Turns the list into bits when presence is all it holds and the bits are smaller.
  void maybeDense();

  std::vector<unsigned int> ids;  ///< the carriers, increasing, unless dense
  std::vector<std::string> texts; ///< texts[k] for ids[k]; empty when no text was given
  std::vector<bool> bits;         ///< dense: bits[id] for each element
  std::size_t count = 0;
  bool dense = false;
};

/// One attribute (a GraphML key, a CSV column, a DOT attribute) of the input.
///
/// Numeric attributes (GraphML attr.type double, float, int or long; CSV value columns;
/// DOT attributes whose every value parses as a number) are held as one DoubleProperty
/// attached to the graph under the attribute's own name. Keys that share an attr.name and
/// are all numeric are one attribute. An element without a value of its own holds the
/// key's default, else 0: which values are the weights, and what an edge without one
/// weighs, the host decides (host/Weights.h).
///
/// Other attributes are kept as text, to be written back unchanged.
struct Attribute {
  std::string keyId;            ///< GraphML key id; the reader makes one up for other formats
  std::string name;             ///< as in the file: attr.name, the CSV header, the DOT name
  Domain domain = Domain::Edge; ///< Graph: no values here; they are in graphData
  std::string type;             ///< GraphML attr.type as written ("double", "string", ...)
  std::optional<std::string> defaultText; ///< the key's <default>, when it has one

  qrn::DoubleProperty *property = nullptr; ///< numeric: the values, owned by the graph
  /// Which elements had a value of their own in the file (not the default), and the text of
  /// each when the attribute is not numeric. By node id or edge id according to domain; for
  /// All, which only GraphML has, these are the edges' and nodeValues the nodes'.
  ElementValues values;
  ElementValues nodeValues;
  /// The values of the nodes: nodeValues for All, else values.
  const ElementValues &ofNodes() const { return domain == Domain::All ? nodeValues : values; }
  /// The text is XML content (yEd's graphics, <y:ShapeNode>...), to be written back as it
  /// stands; otherwise it is plain text, to be escaped when written.
  bool markup = false;
  /// Other XML attributes of the GraphML <key> (yEd's yfiles.type), in the order of the file.
  std::vector<std::pair<std::string, std::string>> extra;
};

/// How a link of a task table ties a task to the one before it: the successor's start or
/// finish follows the predecessor's start or finish, by the link's lag.
enum class LinkType : unsigned char { FinishToStart, StartToStart, FinishToFinish, StartToFinish };

/// What a task table (readTaskTable) adds to its document: the numeric node attribute of
/// the durations, the numeric edge attribute of the lags (each link is an edge from the
/// predecessor to its task), and each link's type by edge id.
struct TaskTable {
  std::string durationAttribute;
  std::string lagAttribute;
  std::vector<LinkType> linkTypes;
};

/// The whole input. Node and edge ids of the graph follow the file's order.
struct GraphDocument {
  std::unique_ptr<qrn::Graph> graph;
  std::string path;    ///< the file it was read from
  std::string format;  ///< formatName() of its InputFormat: "graphml", "csv", ...
  std::string graphId; ///< GraphML <graph id>, DOT graph name
  NameList nodeNames;  ///< the file's id of each node, by node id
  /// The name each node is shown by in the outputs, by node id; empty: the ids. Chosen by
  /// chooseNodeNames() (NodeNames.h).
  NameList shownNames;
  /// Two nodes share a shown name: the outputs that list nodes then give the id beside it.
  bool shownNamesRepeat = false;
  /// DOT: the text Graphviz draws for each node, by node id, where that text is a name
  /// (empty where it is not: no label, an empty one, a record's fields, an HTML-like label).
  /// Empty for other formats.
  NameList labelNames;
  /// What the reader left out of the graph and the user is to be told of, one note each.
  std::vector<std::string> notes;
  NameList edgeNames;                ///< the file's edge ids, by edge id; empty if none
  std::vector<Attribute> attributes; ///< in the order of the file
  /// Graph-level data (GraphML <data> under <graph>): key id and text.
  std::vector<std::pair<std::string, std::string>> graphData;
  /// Attributes of the GraphML root element (xmlns declarations, schemaLocation), so that
  /// the prefixes of markup values stay declared when written back.
  std::vector<std::pair<std::string, std::string>> rootAttributes;
  /// A task table's durations, lags and link types; none for a graph file.
  std::optional<TaskTable> tasks;

  /// The name node id is shown by: its shown name, or its id when none was chosen.
  std::string_view shownName(std::size_t id) const {
    return shownNames.empty() ? nodeNames[id] : shownNames[id];
  }
};

struct ReadOptions {
  /// An edge attribute the caller reads as numbers (the weight): a value of it that is not a
  /// number is an error at its line, and a CSV header row naming it is a header even where
  /// its other names are numbers. Empty: none.
  std::string numericEdgeAttribute;
  /// CSV: the separator; 0 tells it from the header row (tab, else the most frequent of
  /// ',' ';' '|').
  char delimiter = 0;
  /// CSV: the columns of the edges' ends, by name; empty: the first two columns.
  std::string sourceColumn, targetColumn;
  /// CSV, TSV: no header; the first row is an edge (source, target, an optional weight).
  bool noHeader = false;
  /// A task table's columns of the ids, durations and predecessors, by name; empty: the
  /// columns called so in any case. A CSV or TSV file is a task table when one is given or
  /// its header has a predecessors column.
  std::string taskIdColumn, durationColumn, predecessorsColumn;
  /// CSV, TSV: whether a header with a predecessors column makes the file a task table;
  /// false reads it as an edge list whatever its header (a format the caller named).
  bool tellTaskTables = true;
  /// Told of the progress of reading: bytes read so far and the file's size. May be empty.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
  /// Threads a reader may use; 0: as many as the machine's cores this process may run on.
  unsigned int threads = 0;
};

/// Where and why reading failed. line and column count from 1; 0 when unknown.
struct ReadError {
  std::string file;
  unsigned long line = 0;
  unsigned long column = 0;
  std::string message;
  /// "file:line:column: message", leaving out what is unknown.
  std::string toString() const {
    std::string where = file;
    if (line != 0) {
      where += ':' + std::to_string(line);
      if (column != 0)
        where += ':' + std::to_string(column);
    }
    return where + ": " + message;
  }
};

} // namespace qrun

#endif // QUARN_RUN_GRAPHDOCUMENT_H
