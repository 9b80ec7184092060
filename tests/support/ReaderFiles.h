// Test support for the readers: the scratch files of Files.h, and a document told as one
// short text.
#ifndef QUARN_TESTS_READERFILES_H
#define QUARN_TESTS_READERFILES_H

#include <ostream>
#include <sstream>
#include <string>

#include <quarn/ForEach.h>

#include "Readers.h"
#include "support/Files.h"
#include "support/NamedWeights.h"

namespace qrun::test {

using qrn::test::scratchFile;
using qrn::test::scratchFolder;

/// One file of a reader's table of cases.
struct ReaderCase {
  const char *name;     ///< the file's name; with no content, a fixture in the data folder
  const char *content;  ///< the file
  const char *expected; ///< summary(), or for a malformed file the error after the folder
  const char *weight = "weight";
};

inline std::ostream &operator<<(std::ostream &out, const ReaderCase &c) {
  return out << c.name;
}

typedef bool (*Reader)(const std::string &, const ReadOptions &, GraphDocument &, ReadError &);

/// Reads the case's file with read: its content written to the scratch folder, or without
/// content the fixture of that name in folder.
inline bool readCase(Reader read, const std::string &folder, const ReaderCase &c,
                     GraphDocument &doc, ReadError &error) {
  const std::string path =
      c.content != nullptr ? scratchFile(c.name, c.content) : folder + "/" + c.name;
  ReadOptions options;
  options.numericEdgeAttribute = c.weight;
  return read(path, options, doc, error);
}

/// Edges as "source>target=w", w the weight of the edge attribute weight (namedWeights),
/// then per attribute "name domain type: values", a value that the element does not have of
/// its own shown as "-", then graph data.
inline std::string summary(const GraphDocument &doc, const std::string &weight) {
  std::ostringstream out;
  const qrn::Graph &g = *doc.graph;
  const DocumentWeights chosen = namedWeights(doc, weight);
  const qrn::DoubleProperty *dist = chosen.values;
  out << "nodes";
  for (const auto &name : doc.nodeNames)
    out << ' ' << name;
  out << "; edges";
  qrn::edge e;
  forEach (e, g.allEdges()) {
    out << ' ' << doc.nodeNames[g.edgeSource(e).id] << '>' << doc.nodeNames[g.edgeTarget(e).id];
    if (dist != nullptr)
      out << '=' << dist->getEdgeStringValue(e);
  }
  if (!doc.edgeNames.empty()) {
    out << "; ids";
    for (const auto &name : doc.edgeNames)
      out << ' ' << name;
  }
  for (const Attribute &a : doc.attributes) {
    if (a.domain == Domain::Graph)
      continue;
    const bool nodes = a.domain == Domain::Node;
    out << "; " << a.name << (nodes ? " node " : " edge ") << a.type << ':';
    const unsigned int count = nodes ? g.numberOfNodes() : g.numberOfEdges();
    for (unsigned int i = 0; i < count; ++i) {
      out << ' ';
      if (!a.values.has(i))
        out << '-';
      else if (a.property != nullptr)
        out << (nodes ? a.property->getNodeStringValue(qrn::node(i))
                      : a.property->getEdgeStringValue(qrn::edge(i)));
      else
        out << '\'' << a.values.text(i) << '\'';
    }
  }
  for (const auto &[key, text] : doc.graphData) {
    for (const Attribute &a : doc.attributes)
      if (a.keyId == key)
        out << "; graph " << a.name << ": " << text;
  }
  return out.str();
}

} // namespace qrun::test

#endif // QUARN_TESTS_READERFILES_H
