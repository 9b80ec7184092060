// Readers: each fills a GraphDocument from a file of its format.
#ifndef QUARN_RUN_READERS_H
#define QUARN_RUN_READERS_H

#include <cstddef>
#include <string>

#include "Formats.h"
#include "GraphDocument.h"

namespace qrun {

// Readers. Each fills doc (doc.graph a new root graph) and returns true, or returns false
// with error set; doc is then unusable. A directed graph only: an undirected graph or edge
// is an error. The path "-" is standard input; compressed input (gzip, xz) is read as it
// comes, whatever the file is called.
bool readGraphML(const std::string &path, const ReadOptions &options, GraphDocument &doc,
                 ReadError &error);
bool readDot(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error);
/// Comma-separated, unless the header row holds a tab.
bool readCsv(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error);
/// Tab-separated, whatever the file is called.
bool readTsv(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error);

bool readGml(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error);
bool readGexf(const std::string &path, const ReadOptions &options, GraphDocument &doc,
              ReadError &error);

/// Node-link JSON (networkx's node_link_data, D3): a file without "directed" is read as
/// directed, with a note.
bool readJson(const std::string &path, const ReadOptions &options, GraphDocument &doc,
              ReadError &error);

namespace detail {
/// readGraphML with the scanner's nominal chunk size set, or with libxml2 alone when
/// chunkBytes is 0; scanned (unless null) tells whether the scanner read the file.
bool readGraphMLWith(const std::string &path, const ReadOptions &options, std::size_t chunkBytes,
                     GraphDocument &doc, ReadError &error, bool *scanned);
} // namespace detail

/// The reader of format; doc.path is then inputName(path): "standard input" for "-".
bool readDocument(InputFormat format, const std::string &path, const ReadOptions &options,
                  GraphDocument &doc, ReadError &error);

} // namespace qrun

#endif // QUARN_RUN_READERS_H
