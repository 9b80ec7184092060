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
/// An edge list without a header (SNAP, networkx's write_edgelist, igraph's NCOL): per line a
/// source, a target and an optional weight (or networkx's data dict), separated by runs of
/// spaces or tabs; lines that start with '#' or '%' are comments, a line of one id a node
/// without edges.
bool readEdgeList(const std::string &path, const ReadOptions &options, GraphDocument &doc,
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

/// Joins the node table at path (CSV or TSV with a header row; "-" and compressed input as
/// for the readers) to doc, read already: the column idColumn (empty: the first) holds
/// node ids, each other column becomes a node attribute, numeric when each of its values is
/// a number, else text. An id the document lacks is a node added after the file's nodes, in
/// the table's order. False with error set (doc as it was) on a repeated id, a column
/// that doc has as a node attribute already, or a malformed table.
bool joinNodeTable(const std::string &path, const std::string &idColumn, GraphDocument &doc,
                   ReadError &error);

/// The reader of format; doc.path is then inputName(path): "standard input" for "-". A CSV
/// or TSV file that isTaskTable() is read as a task table (readTaskTable).
bool readDocument(InputFormat format, const std::string &path, const ReadOptions &options,
                  GraphDocument &doc, ReadError &error);

} // namespace qrun

#endif // QUARN_RUN_READERS_H
