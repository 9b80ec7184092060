// TaskTable: a plan as planners keep it, one row per task with its duration and its
// predecessors, read into a graph of tasks and links.
#ifndef QUARN_RUN_TASKTABLE_H
#define QUARN_RUN_TASKTABLE_H

#include <string>
#include <string_view>
#include <vector>

#include "Formats.h"
#include "GraphDocument.h"

namespace qrun {

/// The numeric edge attribute a task table's lags are held in.
constexpr const char *TaskLagAttribute = "lag";

/// One link of a predecessors cell: the predecessor's id as written, the link's type and
/// its lag.
struct TaskLink {
  std::string task;
  LinkType type = LinkType::FinishToStart;
  double lag = 0;
};

/// The links of a predecessors cell, as planners write them: tasks separated by ',' or ';'
/// (blanks around them allowed, empty items skipped), each optionally followed by FS, SS,
/// FF or SF (in any case) and a signed lag: "3", "3FS", "4SS+2", "5FF-1", "6SF". isTask
/// tells the ids of the table, so that an id that ends in what looks like a type ("TASS")
/// is still a task. False with problem set (the offending item and why, without the file)
/// on an unknown task or a malformed link.
bool parsePredecessors(std::string_view cell, const std::vector<std::string> &ids,
                       std::vector<TaskLink> &links, std::string &problem);

/// Whether the CSV or TSV file at path is to be read as a task table: the caller named one
/// of its columns (options' taskIdColumn, durationColumn, predecessorsColumn), or its
/// header row has a column called "predecessors" in any case (or by predecessorsColumn) and
/// options.tellTaskTables allows it.
/// Looks at the first bytes only; standard input stays readable from its start. False also
/// when the file cannot be opened: its reader then says why.
bool isTaskTable(InputFormat format, const std::string &path, const ReadOptions &options);

/// Reads the task table at path (CSV, or TSV when format is Tsv or the header has a tab;
/// "-" and compressed input as for the readers) into doc: a node per task in the table's
/// order, id from the column id (by taskIdColumn), an edge per link from the predecessor to
/// its task, the lag in the edge attribute TaskLagAttribute, the duration in the numeric
/// node attribute of its column's name, a name column as the text attribute "name", every
/// other column as a node attribute (numeric when each value is a number), and the links'
/// types in doc.tasks. False with error at the line of the row on a missing column, a
/// repeated id (naming both lines), a duration that is not a number of 0 or more, an
/// unknown task or a malformed link (naming the cell).
bool readTaskTable(InputFormat format, const std::string &path, const ReadOptions &options,
                   GraphDocument &doc, ReadError &error);

} // namespace qrun

#endif // QUARN_RUN_TASKTABLE_H
