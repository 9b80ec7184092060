// Input: the one way the readers open INPUT, a file or standard input, plain, gzip or xz.
#ifndef QUARN_RUN_INPUT_H
#define QUARN_RUN_INPUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "GraphDocument.h"

namespace qrun {

/// The name that messages give the input: "standard input" for "-", else the path.
std::string inputName(const std::string &path);

/// Keeps the descriptors of standard input, output and error from being taken by the
/// next file opened (Qt's eventfd, an input) when they were closed at start: each gets
/// /dev/null opened so that it fails as a closed one would ("Bad file descriptor"). Called
/// first thing in main().
void holdStandardStreams();

/// An input opened for reading. A content that starts with gzip's magic number is
/// decompressed by zlib, one with xz's by liblzma, whatever the file's name; any other
/// passes through as it stands. Concatenated gzip members and xz streams are read to the
/// end; bytes after the last that are not zero padding are an error. "-" is standard input; what
/// peek() took from it is kept for the next Input that opens "-", so that a format can be told from
/// its first bytes before a reader reads it.
class Input {
public:
  Input();
  ~Input();
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  /// Opens path ("-": standard input), or sets error (its file, its message) and returns
  /// false.
  bool open(const std::string &path, ReadError &error);
  /// Up to size bytes of the content into data: the count, 0 at the end, or -1 with
  /// error's message set.
  long read(char *data, std::size_t size, ReadError &error);
  /// At least the first count bytes of the content (fewer only when it is shorter),
  /// without consuming them; empty with error's message set when reading failed.
  std::string_view peek(std::size_t count, ReadError &error);
  /// The size of the file as stored, 0 when unknown (standard input, a pipe).
  std::uint64_t size() const;
  /// How much of the file as stored has been consumed: with size(), the progress.
  std::uint64_t consumed() const;
  /// The content is gzip- or xz-compressed.
  bool compressed() const;

  struct State; // the open file; public only so that standard input's can be kept aside

private:
  std::unique_ptr<State> state;
};

/// The format that the first bytes of a content suggest: "graphml" or "gexf" (an XML
/// root element of that name), "gml" (`graph [`, possibly after top-level keys such as
/// `Creator "..."` and `Version 1`), "dot" (`digraph`, `strict digraph`, `graph NAME {`,
/// after comments), "json" (an object with a "nodes" key), "edgelist" (a first line that is
/// a '#' or '%' comment, or of fields separated by spaces, without a tab or a CSV
/// separator), else "csv". Empty with problem set for an XML document of another root, and,
/// when head is not the whole content, when it ends in a comment or a key before the format
/// shows. preferEdgeList (a .txt file): "edgelist" also for a first line without ',' ';' or
/// '|'.
std::string sniffFormat(std::string_view head, std::string &problem, bool whole = true,
                        bool preferEdgeList = false);

/// Opens path and tells its format from its first bytes (decompressed when it is gzip or xz),
/// looking through up to 16 MB of comments and leading keys, or sets error and returns
/// false. Standard input stays readable from its start.
bool sniffFormat(const std::string &path, std::string &format, ReadError &error,
                 bool preferEdgeList = false);

} // namespace qrun

#endif // QUARN_RUN_INPUT_H
