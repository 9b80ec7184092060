// The reader of each input format.
#include "Readers.h"

#include "Input.h"
#include "TaskTable.h"

namespace qrun {

namespace {

bool readAs(InputFormat format, const std::string &path, const ReadOptions &options,
            GraphDocument &doc, ReadError &error) {
  switch (format) {
  case InputFormat::GraphML:
    return readGraphML(path, options, doc, error);
  case InputFormat::Csv:
  case InputFormat::Tsv:
    // A planner's table of tasks is told by its header, as planners export it as CSV.
    if (isTaskTable(format, path, options))
      return readTaskTable(format, path, options, doc, error);
    return format == InputFormat::Csv ? readCsv(path, options, doc, error)
                                      : readTsv(path, options, doc, error);
  case InputFormat::Tasks:
    return readTaskTable(format, path, options, doc, error);
  case InputFormat::EdgeList:
    return readEdgeList(path, options, doc, error);
  case InputFormat::Dot:
    return readDot(path, options, doc, error);
  case InputFormat::Gml:
    return readGml(path, options, doc, error);
  case InputFormat::Gexf:
    return readGexf(path, options, doc, error);
  case InputFormat::Json:
    return readJson(path, options, doc, error);
  }
  error = ReadError();
  error.file = path;
  error.message = "unknown input format";
  return false;
}

} // namespace

bool readDocument(InputFormat format, const std::string &path, const ReadOptions &options,
                  GraphDocument &doc, ReadError &error) {
  if (!readAs(format, path, options, doc, error))
    return false;
  doc.path = inputName(path); // as the messages about the document name it
  return true;
}

} // namespace qrun
