// End-to-end tests of quarn-run: the built program on small files, its whole output and
// exit code compared with what is expected.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Files.h"

namespace {

// Starts quarn-run as a child process, collects exit code, standard output and standard error in
// an Outcome, and checks them against tables of cases or against files the run left behind.
// runProgram spawns it for plain runs, runPrepared forks so that limits or another user can be set
// first, and startProgram leaves it running so that a test can send it signals. The tables feed
// parameterized tests; CliOutput gives a test its own temporary folder. Runs start in Data unless
// told otherwise, which is why table entries name fixtures, and messages show them, without a
// path.
const std::string Data = QUARN_SOURCE_DIR "/tests/data/cli";
// Outputs too long for a table lie here as files. A case names one with "@file NAME", and the
// drawing tests read small.dot from here directly.
const std::string Expected = QUARN_SOURCE_DIR "/tests/data/expected";

using qrn::test::readFile;
using qrn::test::writeFile;

/// The text with @DATA@ and @PLUGINS@ replaced by the folders of this tree.
std::string expand(std::string text) {
  // @DATA@ stands for a folder of the source tree and @PLUGINS@ for one of the build tree, so an
  // expected message that shows a full path holds wherever the two trees lie.
  const std::pair<std::string, std::string> names[] = {
      {"@DATA@", Data}, {"@PLUGINS@", QUARN_BINARY_DIR "/lib/quarn/plugins"}};
  // The search goes on from the start of the text just put in, not from behind it, so a value must
  // not contain its own placeholder: the loop would find it again without end.
  for (const auto &[name, value] : names)
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.replace(at, name.size(), value);
  // A text without placeholders comes back unchanged, so any expected text can be passed through.
  return text;
}

// What one run left behind, filled in by runProgram and runPrepared once the child has ended.
struct Outcome {
  // Stays -1 when the child could not be started, which no case expects. A child ended by a signal
  // gives 128 plus the signal's number, as a shell reports it: SIGKILL, which is 9, gives 137.
  int exitCode = -1;
  // The bytes as they were written, NUL bytes included, so a PNG or PDF on standard output can be
  // examined too.
  std::string out, err;
};

/// Runs quarn-run with args in folder, in an environment of its own (environment adds to a
/// minimal one), and collects what it wrote. With a terminal, standard error goes there;
/// with standardOutput, standard output goes to that file (/dev/full) and out stays empty.
/// Standard input is standardInput, a file of the fixtures' folder (or a path from /),
/// closed for "<closed>", else /dev/null. program is another copy of quarn-run.
Outcome runProgram(const std::vector<std::string> &args, const std::string &folder = Data,
                   const std::vector<std::string> &environment = {}, int terminal = -1,
                   const char *standardOutput = nullptr, const char *standardInput = nullptr,
                   const std::string &program = QUARN_RUN_PATH) {
  // Files take the outputs rather than pipes: the parent only waits for the child's end and reads
  // nothing meanwhile, and a pipe would fill up and block a child that writes much. The names are
  // arrays because mkstemp writes the chosen letters over the X's.
  char outName[] = "/tmp/quarn-cli-out.XXXXXX";
  char errName[] = "/tmp/quarn-cli-err.XXXXXX";
  // The open descriptors are handed to the child, the names are used for reading later. A failure
  // here is recorded without stopping the function, as it returns a value and so cannot use
  // ASSERT.
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  EXPECT_TRUE(outFd >= 0 && errFd >= 0);

  // The program's path serves twice: as argv[0] of the child and as the file posix_spawn starts.
  // posix_spawn searches no PATH, so it must be a path and not a bare name.
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // Graphviz keeps some memory until exit, which LeakSanitizer would report in the
  // sanitizer build; the suppressions name Graphviz's functions, which only a full unwind
  // through its frames finds.
  std::vector<std::string> envStrings{
      "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "ASAN_OPTIONS=fast_unwind_on_malloc=0",
      "LSAN_OPTIONS=print_suppressions=0:suppressions=" QUARN_SOURCE_DIR
      "/tests/support/lsan.supp"};
  // A case's variables are added behind the fixed ones. They are meant for new names, such as
  // QUARN_PLUGIN_PATH: where a name stands twice, glibc's getenv returns the first.
  envStrings.insert(envStrings.end(), environment.begin(), environment.end());
  // Builds the null-terminated array of pointers that exec needs. The pointers lead into the
  // strings' own buffers, so the vector passed in must neither change nor go away before the
  // spawn.
  const auto pointers = [](std::vector<std::string> &strings) {
    std::vector<char *> list;
    for (std::string &s : strings)
      list.push_back(s.data());
    list.push_back(nullptr);
    return list;
  };
  // Taken only after both string lists are complete: a later insert could move the strings and
  // leave these pointers dangling.
  std::vector<char *> argv = pointers(argStrings), envp = pointers(envStrings);

  // The actions are carried out in the child between its creation and the start of the program, so
  // the test's own descriptors and working folder stay as they are.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file is opened for writing without being created, which suits a device such as /dev/full.
  // outFd is then left unused, its file stays empty, and so does out.
  if (standardOutput != nullptr)
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, standardOutput, O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  // With a terminal the messages go to it and not to the file, so err is empty and the caller
  // reads the other end of the terminal itself.
  posix_spawn_file_actions_adddup2(&actions, terminal >= 0 ? terminal : errFd, STDERR_FILENO);
  // Three forms: null becomes /dev/null, a path from / is taken as it is, and anything else is a
  // fixture. "small.csv" thus becomes Data + "/small.csv", whatever folder the program runs in.
  const std::string input = !standardInput            ? "/dev/null"
                            : standardInput[0] == '/' ? standardInput
                                                      : Data + "/" + standardInput;
  // "<closed>" does not begin with a slash, so the line above has already put the fixtures' folder
  // before it; the comparison has to be with that longer text.
  if (input == Data + "/<closed>")
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  // Actions run in the order they were added. Being last, the change of folder does not affect the
  // files opened above, so a relative standardOutput would be looked up from the test's own folder
  // and not from this one.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid;
  Outcome outcome;
  // posix_spawn returns 0 on success and an error number otherwise. On failure pid has no usable
  // value and nothing may be waited for; the outcome keeps -1 and two empty texts.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    // The outputs are read only after this wait, as before it the child may still be writing.
    waitpid(pid, &status, 0);
    // A normal end gives the program's own code, such as 2. An end by SIGTERM, which is 15, gives
    // 143, so a crash cannot pass for an error exit the program chose.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  // Read by name, not through outFd: the child shares that descriptor's file position, which now
  // stands behind the last byte written, so reading on from there would find nothing.
  outcome.out = readFile(outName);
  outcome.err = readFile(errName);
  unlink(outName);
  unlink(errName);
  return outcome;
}

/// One run, in the folder of the fixtures. An expected text "@file NAME" is the content of
/// tests/data/expected/NAME.
struct Case {
  // Becomes the last part of the test's name, so it must be unique within the table and consist of
  // letters, digits and underscores; GoogleTest rejects anything else.
  const char *name;
  // Without the program's name, which runProgram puts in front.
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;
  // Added to the minimal environment of runProgram. As this and the next member have defaults, an
  // entry that needs neither can stop after err.
  std::vector<std::string> environment = {};
  const char *standardInput = nullptr; ///< a fixture, else /dev/null
};

// GoogleTest finds this by the type of its argument and prints a failing case by its name. Without
// it the report would show the bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

// An expected text is resolved when its test runs, not when the table is built. rfind with
// position 0 asks whether the text begins with "@file ", whose length is the 6 cut off. The
// content of such a file is compared as it stands: the placeholders of expand are replaced only in
// texts written in the table.
std::string expectedText(const std::string &text) {
  if (text.rfind("@file ", 0) == 0)
    return readFile(Expected + "/" + text.substr(6));
  return expand(text);
}

// The value of a node is the largest sum of weights on a path that starts there: fetch -> build ->
// test -> say "hi" weighs 5 + 30 + 2, so fetch has 37, build 32 and test 2, and a node without
// successors has 0. A name with a comma or a quote is quoted and its quotes doubled; a backslash
// is left alone. The file tests compare with this text too, and a changed fixture changes them
// all.
const char *const SmallCsv = "node,value\n"
                             "fetch,37\n"
                             "build,32\n"
                             "test,2\n"
                             "\"docs, html\",0\n"
                             "\"say \"\"hi\"\"\",0\n"
                             "back\\slash,0\n";

// The same nodes and values in the same order as SmallCsv. Here the quote and the backslash are
// escaped, while the comma needs nothing.
const char *const SmallJson = "[\n"
                              "  {\"node\": \"fetch\", \"value\": 37},\n"
                              "  {\"node\": \"build\", \"value\": 32},\n"
                              "  {\"node\": \"test\", \"value\": 2},\n"
                              "  {\"node\": \"docs, html\", \"value\": 0},\n"
                              "  {\"node\": \"say \\\"hi\\\"\", \"value\": 0},\n"
                              "  {\"node\": \"back\\\\slash\", \"value\": 0}\n"
                              "]\n";

// Expected on standard error wherever nodes are shown by their label without --node-name asking
// for it; -q silences it. It is a plain pointer, so an entry that adds a literal to it has to make
// a std::string of it first.
const char *const LabelNote =
    "quarn-run: note: nodes are shown by their attribute 'label'; --node-name id shows the ids\n";

// Must stand before the tables that append it. Objects at namespace scope are initialised in the
// order of their definitions within a file, and the entries copy this text while the tables are
// built.
const std::string TryHelp = "Try 'quarn-run --help' for more information.\n";

/// The line after a cyclic graph's groups, the way through the refusal.
const std::string CondenseHint =
    "to run all the same: --condense makes each group one node, whose value every member "
    "gets\n";

// The note holds the name of its input, so it fits only the cases that read empty.csv.
const char *const EmptyNote = "quarn-run: note: empty.csv holds no nodes, so the output is empty\n";

// Each entry gives name, arguments, exit code, standard output and standard error, then, where
// needed, extra environment and standard input. In this table exit code 1 stands for a graph
// refused for its cycles, 2 for a fault in the usage, the input or the output. Node weights count
// along a path as edge weights do: with --condense the cycle of a and b in steps.graphml is one
// step of 5, c adds 4, so a and b both show 9. A note that a change adds to standard error breaks
// the cases without --quiet that cause it.
const Case Cases[] = {
    // Outputs.
    {"CsvToCsv", {"Vessom", "small.csv"}, 0, SmallCsv, ""},
    {"CsvToJson", {"Vessom", "small.csv", "--format", "json"}, 0, SmallJson, ""},
    {"DashIsStandardOutput",
     {"Vessom", "small.csv", "-o", "-", "--format", "json"},
     0,
     SmallJson,
     ""},
    {"CsvToGraphML", {"Vessom", "small.csv", "--format", "graphml"}, 0, "@file small.graphml", ""},
    {"CsvToGraphMLResultName",
     {"Vessom", "small.csv", "--format", "graphml", "--result", "depth"},
     0,
     "@file small-depth.graphml",
     ""},
    {"CsvToDot", {"Vessom", "small.csv", "--format", "dot"}, 0, "@file small.dot", ""},
    {"TsvToCsv", {"Vessom", "small.tsv"}, 0, "node,value\nfetch,5\nbuild,3\nship,0\n", ""},
    {"InputFormatCsvOverridesTheTsvExtension",
     {"Vessom", "commas.tsv", "--input-format", "csv"},
     0,
     "node,value\nfetch,5\nbuild,3\nship,0\n",
     ""},
    {"NetworkxGraphMLToCsv",
     {"Vessom", "networkx.graphml", "--dist", "weight"},
     0,
     "node,value\nCompile & link,2.5\nUnit tests,0.5\nShip,0\n",
     "quarn-run: note: nodes are shown by their attribute 'label'; --node-name id shows the "
     "ids\n"},
    {"NetworkxGraphMLToGraphML",
     {"Vessom", "networkx.graphml", "--dist", "weight", "--format", "graphml"},
     0,
     "@file networkx.graphml",
     ""},
    {"DotToCsv",
     {"Vessom", "build.dot"},
     0,
     "node,value\nmain.o,3\napp,0\nutil.o,2\nmain.c,8\nutil.c,3\n",
     ""},
    {"DotToGraphML", {"Vessom", "build.dot", "--format", "graphml"}, 0, "@file build.graphml", ""},
    {"InputFormatOverridesTheExtension",
     {"Vessom", "build.txt", "--input-format", "dot"},
     0,
     "node,value\nmain.o,3\napp,0\nutil.o,2\nmain.c,8\nutil.c,3\n",
     ""},
    {"ControlCharactersEscapedInJson",
     {"Vessom", "control.csv", "--format", "json"},
     0,
     "[\n  {\"node\": \"ok\", \"value\": 1},\n  {\"node\": \"bell\\u0001\", \"value\": 0}\n]\n",
     ""},
    {"ControlCharactersShownInThePath",
     {"Vessom", "control.csv", "--path"},
     0,
     "path: ok -> bell\\x01\nweights: 1\ntotal: 1\n",
     ""},
    {"ControlCharactersRefusedInGraphML",
     {"Vessom", "control.csv", "--format", "graphml"},
     2,
     "",
     "quarn-run: cannot write node 'bell\\x01' in GraphML: it is not UTF-8 text without control "
     "characters\n"},
    {"ResultNameTaken",
     {"Vessom", "networkx.graphml", "--dist", "weight", "--format", "graphml", "--result", "label"},
     2,
     "",
     "quarn-run: networkx.graphml already has a node attribute 'label'; name the result with "
     "--result NAME\n"},
    {"EmptyGraph", {"Vessom", "empty.csv", "--format", "json"}, 0, "[]\n", EmptyNote},

    // Weights.
    {"DistNamesTheWeight",
     {"Vessom", "weights.csv", "--dist", "weight"},
     0,
     "node,value\na,5\nb,3\nc,0\n",
     ""},
    {"DefaultDistForEdgesWithoutValue",
     {"Vessom", "weights.csv", "--dist", "weight", "--default-dist", "10"},
     0,
     "node,value\na,10\nb,3\nc,0\n",
     ""},
    {"DefaultDistCountsEdges",
     {"Vessom", "weights.csv", "--default-dist", "1"},
     0,
     "node,value\na,2\nb,1\nc,0\n",
     ""},
    {"NoDistTakesWeightAndNotesIt",
     {"Vessom", "weights.csv"},
     0,
     "node,value\na,5\nb,3\nc,0\n",
     "quarn-run: note: weights.csv has no edge attribute 'dist', so its edge attribute 'weight' "
     "is the weight; --dist NAME takes another\n"},
    {"QuietSilencesTheNote",
     {"Vessom", "weights.csv", "--quiet"},
     0,
     "node,value\na,5\nb,3\nc,0\n",
     ""},
    {"DistThatIsMissing",
     {"Vessom", "weights.csv", "--dist", "length"},
     2,
     "",
     "quarn-run: weights.csv has no numeric edge attribute 'length'; it has weight, cost\n"},
    {"DistThatIsMissingIsToldAfterTheNamesNote",
     {"Vessom", "networkx.graphml", "--dist", "cost"},
     2,
     "",
     "quarn-run: note: nodes are shown by their attribute 'label'; --node-name id shows the ids\n"
     "quarn-run: networkx.graphml has no numeric edge attribute 'cost'; it has weight\n"},

    {"GraphvizDrawingAttributesAreNoWeights",
     {"Vessom", "drawing.dot"},
     0,
     "node,value\na,2\nb,1\nc,0\n",
     "quarn-run: note: drawing.dot has no numeric edge attribute (weight, penwidth only draw the "
     "graph; --dist NAME takes one all the same), so every edge weighs 1 and a value counts "
     "edges; --default-dist X weighs every edge X\n"},
    {"DistTakesADrawingAttributeByName",
     {"Vessom", "drawing.dot", "--dist", "weight"},
     0,
     "node,value\na,6\nb,1\nc,0\n",
     ""},
    {"NumericAttributesButNoneNamedIsAnError",
     {"Vessom", "unnamed.csv"},
     2,
     "",
     "quarn-run: unnamed.csv has no edge attribute 'dist' or 'weight' but the numeric edge "
     "attributes cost, count: give --dist NAME to weigh the edges by one, or --default-dist X "
     "to weigh every edge X\n"},
    {"DefaultDistSilencesTheChoice",
     {"Vessom", "unnamed.csv", "--default-dist", "2"},
     0,
     "node,value\na,4\nb,2\nc,0\n",
     ""},
    {"NoDistLeavesTheFilesDistAside",
     {"Vessom", "small.tsv", "--no-dist"},
     0,
     "node,value\nfetch,2\nbuild,1\nship,0\n",
     ""},
    {"DistNamingANodeAttribute",
     {"Vessom", "steps.graphml", "--dist", "time"},
     2,
     "",
     "quarn-run: steps.graphml: 'time' is a node attribute; to weigh the nodes by it, give "
     "--node-weight time\n"},

    // The model around the plug-in.
    {"NodeWeightNamingAnEdgeAttribute",
     {"Vessom", "weights.csv", "--dist", "weight", "--node-weight", "cost"},
     2,
     "",
     "quarn-run: weights.csv: 'cost' is an edge attribute; to weigh the edges by it, give --dist "
     "cost\n"},
    {"NodeWeightThatIsMissing",
     {"Vessom", "steps.graphml", "--node-weight", "colour"},
     2,
     "",
     "quarn-run: steps.graphml has no numeric node attribute 'colour'; it has time\n"},
    {"NodeWeightsOnACycleAreRefused",
     {"Vessom", "steps.graphml", "--node-weight", "time"},
     1,
     "",
     "The Graph must be acyclic\ncycles: 1 group of nodes lies on cycles (size 2)\n"
     "cycle: a -> b -> a\n" +
         CondenseHint},
    {"CondenseGivesEveryMemberItsGroupsValue",
     {"Vessom", "steps.graphml", "--node-weight", "time", "--condense", "--default-node-weight",
      "1"},
     0,
     "node,value\na,9\nb,9\nc,4\nd,10\n",
     "quarn-run: note: 1 group of nodes on cycles made one node each\n"},
    {"CondensedPathShowsGroupsInBraces",
     {"Vessom", "steps.graphml", "--node-weight", "time", "--condense", "--path"},
     0,
     "path: {a, b} -> c\nweights: 5 + 4\ntotal: 9\n",
     "quarn-run: note: 1 group of nodes on cycles made one node each\n"},
    {"ReversedPathEndsAtTheNode",
     {"Vessom", "small.csv", "--reverse", "--path=say \"hi\""},
     0,
     "path: fetch -> build -> test -> say \"hi\"\nweights: 5 + 30 + 2\ntotal: 37\n",
     ""},
    {"ReversedCondensedPathWithNodeWeights",
     {"Vessom", "steps.graphml", "--node-weight", "time", "--condense", "--reverse", "--path=c"},
     0,
     "path: d -> {a, b} -> c\nweights: 0 + 5 + 4\ntotal: 9\n",
     "quarn-run: note: 1 group of nodes on cycles made one node each\n"},
    {"ScheduleOfACondensedGraph",
     {"Vessom", "steps.graphml", "--node-weight", "time", "--condense", "--schedule"},
     0,
     "node,duration,earliest_start,earliest_finish,latest_start,latest_finish,slack,critical\n"
     "a,5,0,5,0,5,0,true\nb,5,0,5,0,5,0,true\nc,4,5,9,5,9,0,true\nd,0,0,0,0,0,0,true\n",
     "quarn-run: note: 1 group of nodes on cycles made one node each\n"
     "quarn-run: note: the project takes 9\n"},
    {"ScheduleOfLagsAlone",
     {"Vessom", "ties.csv", "--schedule", "--format", "json"},
     0,
     "{\"total_duration\": 3, \"steps\": [\n"
     "  {\"node\": \"a\", \"duration\": 0, \"earliest_start\": 0, \"earliest_finish\": 0, "
     "\"latest_start\": 0, \"latest_finish\": 0, \"slack\": 0, \"critical\": true},\n"
     "  {\"node\": \"b\", \"duration\": 0, \"earliest_start\": 2, \"earliest_finish\": 2, "
     "\"latest_start\": 2, \"latest_finish\": 2, \"slack\": 0, \"critical\": true},\n"
     "  {\"node\": \"c\", \"duration\": 0, \"earliest_start\": 1, \"earliest_finish\": 1, "
     "\"latest_start\": 1, \"latest_finish\": 1, \"slack\": 0, \"critical\": true},\n"
     "  {\"node\": \"d\", \"duration\": 0, \"earliest_start\": 3, \"earliest_finish\": 3, "
     "\"latest_start\": 3, \"latest_finish\": 3, \"slack\": 0, \"critical\": true}\n"
     "]}\n",
     "quarn-run: note: every step takes 0, as no node attribute gives the durations; "
     "--node-weight NAME takes them from the attribute NAME\n"
     "quarn-run: note: the project takes 3\n"},
    {"ScheduleOfAnUnweightedFileSaysEveryStepTakes0",
     {"Vessom", "plan.csv", "--schedule"},
     0,
     "node,duration,earliest_start,earliest_finish,latest_start,latest_finish,slack,critical\n"
     "fetch,0,0,0,0,0,0,true\nbuild,0,0,0,0,0,0,true\ntest,0,0,0,0,0,0,true\n",
     "quarn-run: note: every step takes 0, as no node attribute gives the durations; "
     "--node-weight NAME takes them from the attribute NAME\n"
     "quarn-run: note: the project takes 0\n"},
    // NaN weights take no part in any path, as the plug-in has it, and are told of.
    {"NaNEdgeWeightsAreCounted",
     {"Vessom", "nan.csv"},
     0,
     "node,value\na,0\nb,3\nc,1\nd,0\n",
     "quarn-run: note: nan.csv has 2 edges that weigh NaN and take no part in any path\n"},
    {"NaNNodeWeightsAreCounted",
     {"Vessom", "nan-steps.graphml", "--node-weight", "time"},
     0,
     "node,value\na,1\nb,nan\nc,3\nd,0\n",
     "quarn-run: note: nan-steps.graphml has 1 edge that weighs NaN and takes no part in any "
     "path\n"
     "quarn-run: note: nan-steps.graphml has 1 node that weighs NaN and takes no part in any "
     "path\n"},
    {"NaNWeightsAreNotToldWhenQuiet",
     {"Vessom", "-q", "nan-steps.graphml", "--node-weight", "time"},
     0,
     "node,value\na,1\nb,nan\nc,3\nd,0\n",
     ""},
    // A schedule's bad durations and lags are named as the nodes are shown.
    {"ABadDurationIsNamedByTheNodesLabel",
     {"Vessom", "labelled-steps.graphml", "--node-weight", "time", "--schedule"},
     2,
     "",
     std::string(LabelNote) +
         "quarn-run: labelled-steps.graphml: node 'Build' has the duration -1 (its 'time'), and a "
         "duration is a finite number of 0 or more; 1 more node has none\n"},
    {"ABadLagIsNamedByTheNodesLabels",
     {"Vessom", "labelled-steps.graphml", "--schedule"},
     2,
     "",
     std::string(LabelNote) +
         "quarn-run: labelled-steps.graphml: the edge Fetch -> Build has the lag inf, and a lag "
         "is a finite number\n"},
    // CSV as spreadsheets and scripts write it.
    {"SemicolonsToldFromTheHeader",
     {"Vessom", "semicolons.csv"},
     0,
     "node,value\nfetch,35\nbuild,30\ntest,0\n",
     ""},
    {"DelimiterGiven",
     {"Vessom", "semicolons.csv", "--delimiter", ";", "--threads", "2"},
     0,
     "node,value\nfetch,35\nbuild,30\ntest,0\n",
     ""},
    {"EndColumnsNamedAndRowsWithoutTarget",
     {"Vessom", "commits.csv", "--target", "parent", "--source", "commit", "--default-dist", "1"},
     0,
     "node,value\nc3,2\nc2,1\nc1,0\nside,0\n",
     ""},
    {"DelimiterAbsentFromTheHeader",
     {"Vessom", "semicolons.csv", "--delimiter", "tab"},
     2,
     "",
     "quarn-run: semicolons.csv:1: the header needs at least two columns, source and target, "
     "separated by tab\n"},
    {"DelimiterOfTwoCharacters",
     {"Vessom", "semicolons.csv", "--delimiter", ";;"},
     2,
     "",
     "quarn-run: --delimiter needs one character other than a quote or a line end, or 'tab'; not "
     "';;'\nTry 'quarn-run --help' for more information.\n"},
    {"SourceColumnMissing",
     {"Vessom", "commits.csv", "--source", "from"},
     2,
     "",
     "quarn-run: commits.csv:1: --source: the header has no column 'from'; it has commit, "
     "parent\n"},
    {"TargetColumnEmpty",
     {"Vessom", "commits.csv", "--target", ""},
     2,
     "",
     "quarn-run: --target needs a column name\nTry 'quarn-run --help' for more information.\n"},
    {"ThreadsNotANumber",
     {"Vessom", "small.csv", "--threads", "0"},
     2,
     "",
     "quarn-run: --threads needs a whole number from 1 to 1024, not '0'\n"
     "Try 'quarn-run --help' for more information.\n"},

    // The path.
    {"PathFromTheHeaviestNode",
     {"Vessom", "small.csv", "--path"},
     0,
     "path: fetch -> build -> test -> say \"hi\"\nweights: 5 + 30 + 2\ntotal: 37\n",
     ""},
    {"PathFromANode",
     {"Vessom", "weights.csv", "--dist", "cost", "--path=b"},
     0,
     "path: b -> c\nweights: 1\ntotal: 1\n",
     ""},
    {"PathTiesGoToTheFirstEdge",
     {"Vessom", "ties.csv", "--path"},
     0,
     "path: a -> b -> d\nweights: 2 + 1\ntotal: 3\n",
     ""},
    {"PathTiesGoToTheFirstEdgeInTheFile",
     {"Vessom", "ties-interleaved.csv", "--path"},
     0,
     "path: a -> c -> d\nweights: 1 + 2\ntotal: 3\n",
     ""},
    {"PathFromASink",
     {"Vessom", "small.csv", "--path=test"},
     0,
     "path: test -> say \"hi\"\nweights: 2\ntotal: 2\n",
     ""},
    {"PathFromANodeWithoutSuccessors",
     {"Vessom", "small.tsv", "--path=ship"},
     0,
     "path: ship\nweights: none\ntotal: 0\n",
     ""},
    {"PathFromAnUnknownNode",
     {"Vessom", "small.csv", "--path=deploy"},
     2,
     "",
     "quarn-run: small.csv has no node 'deploy'\n"},

    // Names people recognise.
    {"LabelsThatRepeatComeWithTheIds",
     {"Vessom", "ninja.dot"},
     0,
     "node,id,value\napp,0x01,0\ncc,0x02,2\ncc,0x03,1\nmain.c,0x04,5\nutil.c,0x05,2\n",
     LabelNote},
    {"LabelsThatRepeatInJson",
     {"Vessom", "ninja.dot", "--format", "json", "--quiet"},
     0,
     "[\n  {\"node\": \"app\", \"id\": \"0x01\", \"value\": 0},\n"
     "  {\"node\": \"cc\", \"id\": \"0x02\", \"value\": 2},\n"
     "  {\"node\": \"cc\", \"id\": \"0x03\", \"value\": 1},\n"
     "  {\"node\": \"main.c\", \"id\": \"0x04\", \"value\": 5},\n"
     "  {\"node\": \"util.c\", \"id\": \"0x05\", \"value\": 2}\n]\n",
     ""},
    {"PathShowsTheNames",
     {"Vessom", "ninja.dot", "--path"},
     0,
     "path: main.c -> cc -> app\nweights: 3 + 2\ntotal: 5\n",
     LabelNote},
    {"PathFromANodeByItsName",
     {"Vessom", "ninja.dot", "--path=util.c", "-q"},
     0,
     "path: util.c -> cc -> app\nweights: 1 + 1\ntotal: 2\n",
     ""},
    {"PathFromANameThatRepeats",
     {"Vessom", "ninja.dot", "--path=cc", "-q"},
     2,
     "",
     "quarn-run: more than one node of ninja.dot is named 'cc'; give the id of one\n"},
    {"NodeNameIdMeansTheIds",
     {"Vessom", "ninja.dot", "--node-name", "id"},
     0,
     "node,value\n0x01,0\n0x02,2\n0x03,1\n0x04,5\n0x05,2\n",
     ""},
    {"NodeNameTakesAnyNodeAttribute",
     {"Vessom", "ninja.dot", "--node-name", "shape"},
     0,
     "node,id,value\nbox,0x01,0\nellipse,0x02,2\nellipse,0x03,1\nbox,0x04,5\nbox,0x05,2\n",
     ""},
    {"IgraphNamesBeforeLabels",
     {"Vessom", "../gml/igraph.gml", "--dist", "weight"},
     0,
     "node,value\nx,3.5\ny,2.5\nz,0\n",
     "quarn-run: note: nodes are shown by their attribute 'name'; --node-name id shows the "
     "ids\n"},
    {"NetworkxGmlLabels",
     {"Vessom", "../gml/networkx.gml", "--dist", "weight", "-q"},
     0,
     "node,value\nfetch,inf\ncompile,2\nlink,0\ndocs,0\n",
     ""},
    {"GexfLabels",
     {"Vessom", "../gexf/networkx.gexf", "--dist", "weight", "-q"},
     0,
     "node,value\nfetch,inf\ncompile,2\nlink,0\ndocs,0\n",
     ""},
    {"IdsWithoutNameOrLabel",
     {"Vessom", "small.tsv"},
     0,
     "node,value\nfetch,5\nbuild,3\nship,0\n",
     ""},
    {"DotKeepsLabelsAndShapesAndDropsInvisibleEdges",
     {"Vessom", "ninja.dot", "--format", "dot", "-q"},
     0,
     "@file ninja.dot",
     ""},
    {"NamesWithAnArrowAreQuotedInThePath",
     {"Vessom", "arrow.csv", "--path"},
     0,
     "path: \"a -> b\" -> c -> \"say \\\"x\\\" -> y\"\nweights: 1 + 2\ntotal: 3\n",
     ""},
    {"PathAsJson",
     {"Vessom", "small.csv", "--path", "--format", "json"},
     0,
     "{\"path\": [\"fetch\", \"build\", \"test\", \"say \\\"hi\\\"\"], \"weights\": [5, 30, 2], "
     "\"total\": 37}\n",
     ""},
    {"PathAsJsonWithNamesThatRepeat",
     {"Vessom", "ninja.dot", "--path=0x05", "--format", "json", "-q"},
     0,
     "{\"path\": [\"util.c\", \"cc\", \"app\"], \"ids\": [\"0x05\", \"0x03\", \"0x01\"], "
     "\"weights\": [1, 1], \"total\": 2}\n",
     ""},
    {"PathAsJsonOfAnEmptyGraph",
     {"Vessom", "empty.csv", "--path", "--format", "json"},
     0,
     "{\"path\": [], \"weights\": [], \"total\": null}\n",
     EmptyNote},

    // Channels: standard input, compressed files.
    {"StandardInputCsv", {"Vessom", "-"}, 0, SmallCsv, "", {}, "small.csv"},
    {"StandardInputDot",
     {"Vessom", "-"},
     0,
     "node,value\nmain.o,3\napp,0\nutil.o,2\nmain.c,8\nutil.c,3\n",
     "",
     {},
     "build.dot"},
    {"StandardInputGzip",
     {"Vessom", "-"},
     0,
     "node,value\nmain.o,3\napp,0\nutil.o,2\nmain.c,8\nutil.c,3\n",
     "",
     {},
     "build.gv.gz"},
    {"StandardInputWithAFormat",
     {"Vessom", "-", "--input-format", "tsv"},
     0,
     "node,value\nfetch,5\nbuild,3\nship,0\n",
     "",
     {},
     "small.tsv"},
    {"StandardInputInMessages",
     {"Vessom", "-", "--path=deploy"},
     2,
     "",
     "quarn-run: standard input has no node 'deploy'\n",
     {},
     "small.csv"},
    {"StandardInputEmpty",
     {"Vessom", "-"},
     2,
     "",
     "quarn-run: standard input: no header row (expected source,target[,value columns])\n"},
    {"GzipByItsExtension",
     {"Vessom", "build.gv.gz"},
     0,
     "node,value\nmain.o,3\napp,0\nutil.o,2\nmain.c,8\nutil.c,3\n",
     ""},
    {"GzipWhateverItsName",
     {"Vessom", "build.data"},
     0,
     "node,value\nmain.o,3\napp,0\nutil.o,2\nmain.c,8\nutil.c,3\n",
     ""},
    {"XzByItsExtension",
     {"Vessom", "build.dot.xz"},
     0,
     "node,value\nmain.o,3\napp,0\nutil.o,2\nmain.c,8\nutil.c,3\n",
     ""},
    {"GmlGzip",
     {"Vessom", "networkx.gml.gz", "--dist", "weight", "-q"},
     0,
     "node,value\nfetch,inf\ncompile,2\nlink,0\ndocs,0\n",
     ""},

    // Refusal and errors.
    {"CycleIsRefusedAndNamed",
     {"Vessom", "cycle.csv"},
     1,
     "",
     "quarn-run: note: cycle.csv has no numeric edge attribute, so every edge weighs 1 and a "
     "value counts edges; --default-dist X weighs every edge X\n"
     "The Graph must be acyclic\ncycles: 1 group of nodes lies on cycles (size 3)\n"
     "cycle: a -> b -> c -> a\n" +
         CondenseHint},
    {"CycleShowsTheNames",
     {"Vessom", "cycle-labels.dot", "-q"},
     1,
     "",
     "The Graph must be acyclic\ncycles: 1 group of nodes lies on cycles (size 2)\n"
     "cycle: \"x -> y\" -> B -> \"x -> y\"\n" +
         CondenseHint},
    {"SelfLoopIsACycle",
     {"Vessom", "selfloop.csv"},
     1,
     "",
     "quarn-run: note: selfloop.csv has no numeric edge attribute, so every edge weighs 1 and a "
     "value counts edges; --default-dist X weighs every edge X\n"
     "The Graph must be acyclic\ncycles: 1 group of nodes lies on cycles (size 1)\n"
     "cycle: b -> b\n" +
         CondenseHint},
    {"MalformedCsv",
     {"Vessom", "malformed.csv"},
     2,
     "",
     "quarn-run: malformed.csv:3: 4 fields where the header has 3\n"},
    {"UndirectedGraphML",
     {"Vessom", "undirected.graphml"},
     2,
     "",
     "quarn-run: undirected.graphml:3: the graph is undirected (edgedefault=\"undirected\"); only "
     "directed graphs are read\n"},
    {"UndirectedDot",
     {"Vessom", "undirected.dot"},
     2,
     "",
     "quarn-run: undirected.dot: an undirected graph ('graph'); only a 'digraph' is read\n"},
    {"MalformedGraphML",
     {"Vessom", "broken.graphml"},
     2,
     "",
     "quarn-run: broken.graphml:5:11: XML error: Opening and ending tag mismatch: node line 4 and "
     "graph\n"},
    {"NumberThatDoesNotParse",
     {"Vessom", "badnumber.graphml"},
     2,
     "",
     "quarn-run: badnumber.graphml:6: key 'weight' (w): '1,5' is not a number\n"},
    {"MalformedDot",
     {"Vessom", "broken.dot"},
     2,
     "",
     "quarn-run: broken.dot:3: syntax error near ';'\n"},
    {"MissingInput",
     {"Vessom", "nothing.csv"},
     2,
     "",
     "quarn-run: nothing.csv: cannot open: No such file or directory\n"},
    {"UnknownPlugin",
     {"Vesom", "small.csv"},
     2,
     "",
     "quarn-run: no plug-in named 'Vesom'; did you mean Vessom? The plug-ins are: Vessom\n"},
    {"UnknownPluginFarFromAny",
     {"PageRank", "small.csv"},
     2,
     "",
     "quarn-run: no plug-in named 'PageRank'; the plug-ins are: Vessom\n"},
    {"BrokenLibraryDoesNotStopTheOthers",
     {"--plugins", "broken-plugins", "Vessom", "weights.csv", "--default-dist", "1"},
     0,
     "node,value\na,2\nb,1\nc,0\n",
     "quarn-run: cannot load plug-in library broken-plugins/libbroken.so: "
     "@DATA@/broken-plugins/libbroken.so: file too short\n"},
    {"PluginPathVariable",
     {"Vessom", "weights.csv", "--default-dist", "1"},
     0,
     "node,value\na,2\nb,1\nc,0\n",
     "quarn-run: cannot read plug-in folder nowhere: No such file or directory\n"
     "quarn-run: cannot load plug-in library broken-plugins/libbroken.so: "
     "@DATA@/broken-plugins/libbroken.so: file too short\n",
     {"QUARN_PLUGIN_PATH=nowhere::broken-plugins"}},
    {"List",
     {"--list"},
     0,
     "NAME    GROUP      CATEGORY  RELEASE  LIBRARY\n"
     "Vessom  Hierarchy  Metric    1.0      @PLUGINS@/libvessom-4.1.0.so\n",
     ""},

    // Usage.
    {"NoArguments",
     {},
     2,
     "",
     "quarn-run: missing ALGORITHM and INPUT\nTry 'quarn-run --help' for more information.\n"},
    {"UnknownOption",
     {"Vessom", "small.csv", "--colour"},
     2,
     "",
     "quarn-run: unknown option '--colour'\nTry 'quarn-run --help' for more information.\n"},
    {"MistypedOptionGetsASuggestion",
     {"Vessom", "small.csv", "--dsit", "weight"},
     2,
     "",
     "quarn-run: unknown option '--dsit'; did you mean --dist?\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"QtMessagesInLowerCase",
     {"Vessom", "small.csv", "--dist"},
     2,
     "",
     "quarn-run: missing value after '--dist'\nTry 'quarn-run --help' for more information.\n"},
    {"PathNodeNeedsEquals",
     {"Vessom", "small.csv", "--path", "build"},
     2,
     "",
     "quarn-run: too many arguments; to start the path at a node, write --path=NODE\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"DefaultDistNotANumber",
     {"Vessom", "small.csv", "--default-dist", "one"},
     2,
     "",
     "quarn-run: --default-dist needs a finite number, not 'one'\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"UnknownInputExtensionIsToldByTheContent",
     {"Vessom", "build.txt"},
     0,
     "node,value\nmain.o,3\napp,0\nutil.o,2\nmain.c,8\nutil.c,3\n",
     ""},
    // Edge lists without a header, and a CSV header that is the first edge.
    {"HeaderThatIsDataIsRefused",
     {"Vessom", "headerless.csv"},
     2,
     "",
     "quarn-run: headerless.csv:1: the first row looks like data ('2' is also a node id): "
     "--no-header reads it as an edge, or a header row source,target,... names the columns\n"},
    {"NoHeaderReadsTheFirstRow",
     {"Vessom", "headerless.csv", "--no-header", "-q"},
     0,
     "node,value\n1,3\n2,2\n3,1\n4,0\n",
     ""},
    {"NoHeaderNamesNoColumns",
     {"Vessom", "headerless.csv", "--no-header", "--source", "1"},
     2,
     "",
     "quarn-run: --source and --target name columns of the header; with --no-header the first "
     "column is the source and the second the target\nTry 'quarn-run --help' for more "
     "information.\n"},
    {"SnapEdgeList",
     {"Vessom", "snap.txt"},
     0,
     "node,value\nfetch,2\nbuild,1\ntest,0\n",
     "quarn-run: note: snap.txt has no numeric edge attribute, so every edge weighs 1 and a "
     "value counts edges; --default-dist X weighs every edge X\n"},
    {"EdgeListToldByItsFirstBytes",
     {"Vessom", "-", "-q"},
     0,
     "node,value\nfetch,2\nbuild,1\ntest,0\n",
     "",
     {},
     "snap.txt"},
    {"NetworkxDataOnStandardInput",
     {"Vessom", "-"},
     0,
     "node,value\nfetch,3.5\nbuild,1\ntest,0\n",
     "quarn-run: note: standard input has no edge attribute 'dist', so its edge attribute "
     "'weight' is the weight; --dist NAME takes another\n",
     {},
     "networkx.edgelist"},
    {"EdgeListNamedByTheOption",
     {"Vessom", "headerless.csv", "--input-format", "edgelist"},
     2,
     "",
     "quarn-run: headerless.csv:1: one field '1,2', which looks like CSV: --input-format csv "
     "reads it\n"},
    {"UnknownInputExtensionOfAMissingFile",
     {"Vessom", "small.txt"},
     2,
     "",
     "quarn-run: small.txt: cannot open: No such file or directory\n"},
    {"UnknownOutputExtension",
     {"Vessom", "small.csv", "-o", "out.xlsx"},
     2,
     "",
     "quarn-run: cannot tell the format of out.xlsx from its extension (.csv, .json, .graphml, "
     ".dot, .gv, .svg, .png, .pdf or .html); give --format csv, json, graphml, dot, svg, png, "
     "pdf, trace or html\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"PathWithAFormatButNoFile",
     {"Vessom", "small.csv", "--path", "--format", "csv"},
     2,
     "",
     "quarn-run: --path prints the path on standard output as text or, with --format json, as "
     "JSON; give -o FILE for the values\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"NodeNameEmpty",
     {"Vessom", "ninja.dot", "--node-name", ""},
     2,
     "",
     "quarn-run: --node-name needs an attribute name, or 'id' for the ids\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"NodeNameThatIsMissing",
     {"Vessom", "ninja.dot", "--node-name", "colour"},
     2,
     "",
     "quarn-run: ninja.dot has no node attribute 'colour' (it has shape, label; 'id' names the "
     "nodes by their ids)\n"},
    {"SvgMaxNodesZero",
     {"Vessom", "small.csv", "--svg-max-nodes", "0"},
     2,
     "",
     "quarn-run: --svg-max-nodes needs a whole number from 1 to 1000000000, not '0'\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"SvgMaxNodesNotWhole",
     {"Vessom", "small.csv", "--svg-max-nodes", "1.5"},
     2,
     "",
     "quarn-run: --svg-max-nodes needs a whole number from 1 to 1000000000, not '1.5'\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"SvgMaxNodesNotANumber",
     {"Vessom", "small.csv", "--svg-max-nodes", "many"},
     2,
     "",
     "quarn-run: --svg-max-nodes needs a whole number from 1 to 1000000000, not 'many'\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"ScheduleDoesNotDrawTheGraph",
     {"Vessom", "small.csv", "--schedule", "--format", "graphml"},
     2,
     "",
     "quarn-run: --schedule writes CSV, JSON, a Gantt chart (SVG, PNG or PDF), a trace or HTML, "
     "not graphml\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"ScheduleLooksBothWaysAlready",
     {"Vessom", "small.csv", "--schedule", "--path"},
     2,
     "",
     "quarn-run: --schedule computes forward and backward; leave out --path\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"DefaultNodeWeightWithoutNodeWeight",
     {"Vessom", "small.csv", "--default-node-weight", "1"},
     2,
     "",
     "quarn-run: --default-node-weight goes with --node-weight NAME\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"NoDistAndDistContradict",
     {"Vessom", "small.csv", "--no-dist", "--dist", "dist"},
     2,
     "",
     "quarn-run: --no-dist and --dist NAME contradict each other\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"Version", {"--version"}, 0, "quarn-run 1.0\n", ""},

    // Every refusal says the way through.
    {"OnlyAFileIsMissingTheAlgorithm",
     {"small.csv"},
     2,
     "",
     "quarn-run: missing ALGORITHM before the INPUT 'small.csv': quarn-run [options] ALGORITHM "
     "INPUT; --list lists the plug-ins\n" +
         TryHelp},
    {"OnlyStandardInputIsMissingTheAlgorithm",
     {"-"},
     2,
     "",
     "quarn-run: missing ALGORITHM before the INPUT '-': quarn-run [options] ALGORITHM INPUT; "
     "--list lists the plug-ins\n" +
         TryHelp},
    {"OnlyAFileWithoutAnExtensionIsMissingTheAlgorithm",
     {"build.data"},
     2,
     "",
     "quarn-run: missing ALGORITHM before the INPUT 'build.data': quarn-run [options] ALGORITHM "
     "INPUT; --list lists the plug-ins\n" +
         TryHelp},
    {"OnlyThePluginIsMissingTheInput",
     {"Vessom"},
     2,
     "",
     "quarn-run: missing INPUT after the ALGORITHM 'Vessom': the graph file, or '-' for standard "
     "input\n" +
         TryHelp},
    {"ArgumentsSwapped",
     {"small.csv", "Vessom"},
     2,
     "",
     "quarn-run: no plug-in named 'small.csv', but 'Vessom' is one: the ALGORITHM comes first, "
     "as in quarn-run Vessom small.csv\n"},
    {"OutputNamedAsAFolder",
     {"Vessom", "small.csv", "-o", "no/such/"},
     2,
     "",
     "quarn-run: -o no/such/ is a folder; name a file in it, as no/such/values.csv\n" + TryHelp},
    {"OutputThatIsAFolder",
     {"Vessom", "small.csv", "-o", "broken-plugins", "--format", "json"},
     2,
     "",
     "quarn-run: -o broken-plugins is a folder; name a file in it, as "
     "broken-plugins/values.json\n" +
         TryHelp},
    {"PathNodeInAnotherCase",
     {"Vessom", "small.csv", "--path=Build"},
     2,
     "",
     "quarn-run: small.csv has no node 'Build'; did you mean --path=build?\n"},
    {"PathNodeMistyped",
     {"Vessom", "small.csv", "--path=biuld"},
     2,
     "",
     "quarn-run: small.csv has no node 'biuld'; did you mean --path=build?\n"},
    {"PathNodeMeantByItsName",
     {"Vessom", "ninja.dot", "--path=Util.C", "-q"},
     2,
     "",
     "quarn-run: ninja.dot has no node 'Util.C'; did you mean --path=util.c?\n"},
    {"PathNodeMeantByAnId",
     {"Vessom", "ninja.dot", "--path=0X05", "-q"},
     2,
     "",
     "quarn-run: ninja.dot has no node '0X05'; did you mean --path=0x05?\n"},
    // --path takes no name that more than one node shows.
    {"PathNodeNotMeantByANameThatRepeats",
     {"Vessom", "ninja.dot", "--path=CC", "-q"},
     2,
     "",
     "quarn-run: ninja.dot has no node 'CC'\n"},
    {"LargeGroupOnThePathIsCutShort",
     {"Vessom", "ring.csv", "--condense", "--path", "-q"},
     0,
     "path: start -> {a, b, c, \u2026 3 more} -> end\nweights: 1 + 2\ntotal: 3\n",
     ""},
    {"LargeGroupOnThePathInJsonIsWhole",
     {"Vessom", "ring.csv", "--condense", "--path", "--format", "json", "-q"},
     0,
     "{\"path\": [\"start\", \"{a, b, c, d, e, f}\", \"end\"], \"weights\": [1, 2], "
     "\"total\": 3}\n",
     ""},
    {"DigitsOutOfRange",
     {"Vessom", "sums.csv", "--digits", "18"},
     2,
     "",
     "quarn-run: --digits needs a whole number from 1 to 17, or 'exact'; not '18'\n" + TryHelp},
    {"DigitsNotWhole",
     {"Vessom", "sums.csv", "--digits", "2.5"},
     2,
     "",
     "quarn-run: --digits needs a whole number from 1 to 17, or 'exact'; not '2.5'\n" + TryHelp},
};

/// The numbers of each output, by default and with --digits: a sum whose last bits show
/// (1430.072 + 8488.747 + 380.612 is 10299.430999999999), and the weights themselves.
struct DigitsCase {
  // Names the test, under the same rules as Case::name.
  const char *name;
  std::vector<std::string> args; ///< after "Vessom sums.csv"
  std::string shown;             ///< a text that standard output or error holds
};

void PrintTo(const DigitsCase &c, std::ostream *os) {
  *os << c.name;
}

// Without --digits, CSV, JSON, GraphML and DOT write the shortest text that reads back as the same
// double, drawings six significant digits, and the path and the notes fifteen. The sum
// 10299.430999999999 is therefore 10299.4 in a drawing and 10299.431 in the path, where trailing
// zeros are dropped. With three digits it becomes 1.03e+04, while 380.612 becomes 381, as it needs
// no exponent.
const DigitsCase DigitsCases[] = {
    // The default of each output.
    {"CsvIsExact", {}, "x,10299.430999999999\n"},
    {"JsonIsExact", {"--format", "json"}, "\"value\": 10299.430999999999}"},
    {"GraphMLIsExact", {"--format", "graphml"}, "<data key=\"result\">10299.430999999999<"},
    {"DotIsExact", {"--format", "dot"}, "<B>10299.430999999999</B>"},
    {"SvgHasSix", {"--format", "svg"}, ">10299.4</text>"},
    {"SvgEdgeLabelsHaveSix", {"--format", "svg"}, ">8488.75</text>"},
    {"PathHasFifteen",
     {"--path"},
     "path: x -> y -> z -> w\nweights: 1430.072 + 8488.747 + 380.612\ntotal: 10299.431\n"},
    {"PathAsJsonIsExact", {"--path", "--format", "json"}, "\"total\": 10299.430999999999}"},
    {"ScheduleCsvIsExact", {"--schedule"}, "w,0,10299.430999999999,10299.430999999999,"},
    {"ScheduleJsonIsExact",
     {"--schedule", "--format", "json"},
     "{\"total_duration\": 10299.430999999999,"},
    {"GanttChartHasSix", {"--schedule", "--format", "svg"}, "total duration 10299.4<"},
    {"GanttTooltipsHaveSix", {"--schedule", "--format", "svg"}, "z: start 9918.82, finish"},
    {"NoteHasFifteen", {"--schedule"}, "note: the project takes 10299.431\n"},

    // --digits N: every output.
    {"CsvWithThree", {"--digits", "3"}, "x,1.03e+04\ny,8.87e+03\nz,381\nw,0\n"},
    {"JsonWithThree", {"--format", "json", "--digits", "3"}, "\"value\": 1.03e+04}"},
    {"GraphMLWithThree", {"--format", "graphml", "--digits", "3"}, ">1.03e+04</data>"},
    {"DotWithThree", {"--format", "dot", "--digits", "3"}, "label=\"8.49e+03\""},
    {"SvgWithThree", {"--format", "svg", "--digits", "3"}, ">1.03e+04</text>"},
    {"PathWithThree", {"--path", "--digits", "3"}, "weights: 1.43e+03 + 8.49e+03 + 381\n"},
    {"PathAsJsonWithThree",
     {"--path", "--format", "json", "--digits", "3"},
     "\"total\": 1.03e+04}"},
    {"ScheduleWithThree", {"--schedule", "--digits", "3"}, "z,0,9.92e+03,9.92e+03,"},
    {"GanttChartWithThree",
     {"--schedule", "--format", "svg", "--digits", "3"},
     "total duration 1.03e+04<"},
    {"NoteWithThree", {"--schedule", "--digits", "3"}, "the project takes 1.03e+04\n"},
    {"CsvWithSeventeen", {"--digits", "17"}, "y,8869.3589999999986\nz,380.61200000000002\n"},
    {"PathWithOne", {"--path", "--digits", "1"}, "total: 1e+04\n"},

    // --digits exact: the shortest exact form everywhere.
    {"SvgExact", {"--format", "svg", "--digits", "exact"}, ">10299.430999999999</text>"},
    {"PathExact", {"--path", "--digits", "exact"}, "total: 10299.430999999999\n"},
    {"GanttChartExact",
     {"--schedule", "--format", "svg", "--digits", "EXACT"},
     "total duration 10299.430999999999<"},
    {"NoteExact", {"--schedule", "--digits", "exact"}, "the project takes 10299.430999999999\n"},
    {"CsvExact", {"--digits", "exact"}, "y,8869.358999999999\nz,380.612\n"},
};

// Adds no state; it ties the tests of this suite to the parameter type DigitsCase.
class CliDigits : public testing::TestWithParam<DigitsCase> {};

// Runs sums.csv with the arguments of the case and looks for one telling piece of the output, so a
// drawing's layout may change without touching this table.
TEST_P(CliDigits, NumbersAsAsked) {
  const DigitsCase &c = GetParam();
  std::vector<std::string> args{"Vessom", "sums.csv"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // No folder is given, so the run starts in the fixtures' folder, where sums.csv lies.
  const Outcome outcome = runProgram(args);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  // Both streams are searched as one text, because the notes go to standard error and the values
  // to standard output. A case therefore does not say on which of the two its text has to appear.
  EXPECT_NE((outcome.out + outcome.err).find(c.shown), std::string::npos) << "out:\n"
                                                                          << outcome.out << "err:\n"
                                                                          << outcome.err;
}

// The last argument names each test after its case, as in Cli/CliDigits.NumbersAsAsked/CsvIsExact,
// so that a filter can pick one out. With the default numbering the names would shift whenever an
// entry is inserted.
INSTANTIATE_TEST_SUITE_P(Cli, CliDigits, testing::ValuesIn(DigitsCases),
                         [](const testing::TestParamInfo<DigitsCase> &info) {
                           return info.param.name;
                         });

class CliRun : public testing::TestWithParam<Case> {};

// Both streams are compared whole, so a note too many on standard error fails a case just as a
// wrong value does.
TEST_P(CliRun, WholeOutputAndExitCode) {
  const Case &c = GetParam();
  // The -1 means no terminal: standard error goes to a file, on which no progress bar is expected,
  // and the comparison below sees messages alone.
  const Outcome outcome = runProgram(c.args, Data, c.environment, -1, nullptr, c.standardInput);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.out, expectedText(c.out));
  EXPECT_EQ(outcome.err, expectedText(c.err));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliRun, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

/// A fresh folder for output files, removed with what it holds.
class CliOutput : public testing::Test {
protected:
  // mkdtemp fills in the X's of the array and creates the folder with mode 0700. The assertion is
  // fatal, so when no folder could be made the test body does not run and cannot write to a path
  // that begins with an empty folder name.
  void SetUp() override {
    char name[] = "/tmp/quarn-cli.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  // Runs even after a failed SetUp or test body. It removes files and links but does not go down
  // into subfolders: a test that makes some has to remove them itself, or rmdir fails and the
  // temporary folder stays behind.
  void TearDown() override {
    // files() returns a list of its own, so deleting while going through it does not disturb the
    // reading of the folder.
    for (const std::string &file : files())
      unlink((folder + "/" + file).c_str());
    rmdir(folder.c_str());
  }
  // Lists all names but the two dot entries, hidden ones included, so a temporary file the program
  // left, whose name begins with a dot, is found. The order is that of the file system: a test
  // that expects more than one name has to sort first.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    // The condition covers a folder that could not be opened: dir is then null, the loop ends at
    // once and the list is empty.
    while (dirent *entry = dir ? readdir(dir) : nullptr)
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.push_back(entry->d_name);
    if (dir)
      closedir(dir);
    return names;
  }
  // An absolute path without a slash at its end. It stays empty when SetUp failed.
  std::string folder;
};

/// Inputs that are not what they seem, or not there: one file each (or standard input),
/// and quarn-run's whole answer.
struct Unusual {
  const char *name;
  // May hold NUL bytes, in which case the entry has to give the length, as a literal alone would
  // end at the first of them.
  std::string content; ///< written to the file named in args, or given as standard input
  const char *file;    ///< that file; "-": standard input; "<closed>": closed
  std::vector<std::string> args;
  int exitCode;
  std::string out, err;
};

void PrintTo(const Unusual &c, std::ostream *os) {
  *os << c.name;
}

// A DOT comment of more than 100,000 bytes. The word digraph, which tells the format, comes only
// after it.
const std::string longComment = "/*" + std::string(100000, 'x') + "*/\n";

// Some literals are split on purpose: a hex escape takes in every hex digit that follows, so
// "\x7f" must end before the E of ELF and "\xBF" before the d of digraph, while the g of graph
// needs no split. The binary content states its length of 13, as it holds NUL bytes. The endless
// comment is 17 MB long, one more than the 16 MB after which the program gives up on telling the
// format.
const Unusual unusual[] = {
    // Qt's eventfd took descriptor 0 when it was closed: "Resource temporarily unavailable".
    {"ClosedStandardInput",
     "",
     "<closed>",
     {"Vessom", "-"},
     2,
     "",
     "quarn-run: standard input: cannot read: Bad file descriptor\n"},
    {"EmptyStandardInputAsGraphML",
     "",
     "-",
     {"Vessom", "-", "--input-format", "graphml"},
     2,
     "",
     "quarn-run: standard input: no XML document: the input is empty\n"},
    {"AnXmlFileOfAnotherRoot",
     "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\"/>\n",
     "drawing.svg",
     {"Vessom", "drawing.svg"},
     2,
     "",
     "quarn-run: drawing.svg: an XML document whose root is <svg>, neither graphml nor gexf\n"},
    {"ABinaryFileWithASemicolon",
     std::string("\x7f"
                 "ELF\x02\x01\x01\0\0;\0\x03\n",
                 13),
     "blob.bin",
     {"Vessom", "blob.bin"},
     2,
     "",
     "quarn-run: blob.bin:1: binary data, not a CSV header (a NUL byte in column 1)\n"},
    {"AHeaderWithoutRows",
     "source,target,dist\n",
     "header.csv",
     {"Vessom", "header.csv"},
     0,
     "node,value\n",
     "quarn-run: note: header.csv holds no nodes, so the output is empty\n"},
    // Longer than the first look of the sniffer, which found no format and read CSV.
    {"ALongCommentOnStandardInput",
     longComment + "digraph { a -> b [dist=2] }\n",
     "-",
     {"Vessom", "-"},
     0,
     "node,value\na,2\nb,0\n",
     ""},
    {"ALongCreatorOnStandardInput",
     "Creator \"" + std::string(100000, 'c') +
         "\"\ngraph [ directed 1 node [ id 1 ] node [ id 2 ] edge [ source 1 target 2 dist 2 ] ]",
     "-",
     {"Vessom", "-"},
     0,
     "node,value\n1,2\n2,0\n",
     ""},
    {"AnEndlessCommentOnStandardInput",
     "/*" + std::string(std::size_t(17) << 20, 'x'),
     "-",
     {"Vessom", "-"},
     2,
     "",
     "quarn-run: standard input: cannot tell the format from the first 16 MB (--input-format "
     "names it)\n"},
    {"AByteOrderMarkBeforeGml",
     "\xEF\xBB\xBFgraph [ directed 1 node [ id 1 ] node [ id 2 ] edge [ source 1 target 2 dist 2 ] "
     "]",
     "-",
     {"Vessom", "-"},
     0,
     "node,value\n1,2\n2,0\n",
     ""},
    {"AByteOrderMarkBeforeDot",
     "\xEF\xBB\xBF"
     "digraph { a -> b [dist=2] }",
     "bom.gv",
     {"Vessom", "bom.gv"},
     0,
     "node,value\na,2\nb,0\n",
     ""},
};

class CliUnusualInput : public testing::TestWithParam<Unusual> {};

// Writes the content to a fresh folder and runs there, so that messages show the bare file name.
// The folder is made here and not by CliOutput, as this suite takes its parameter through
// TestWithParam.
TEST_P(CliUnusualInput, IsToldAsItIs) {
  const Unusual &c = GetParam();
  char name[] = "/tmp/quarn-cli.XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  // The comparison needs a std::string on one side, as two char pointers would be compared by
  // address. Content meant for standard input is stored under the name "input".
  const std::string file = folder + "/" + (c.file == std::string("-") ? "input" : c.file);
  if (c.file != std::string("<closed>"))
    writeFile(file, c.content);
  // For "-" the absolute path is passed, which runProgram opens as it is. "<closed>" is passed on
  // as the marker, and for a named file the program gets /dev/null and opens the file by its
  // argument.
  const Outcome outcome = runProgram(c.args, folder, {}, -1, nullptr,
                                     c.file == std::string("-")          ? file.c_str()
                                     : c.file == std::string("<closed>") ? c.file
                                                                         : nullptr);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.err, c.err);
  // For "<closed>" no file was written; the unlink then fails without harm, and the folder is
  // empty for rmdir either way.
  unlink(file.c_str());
  rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cli, CliUnusualInput, testing::ValuesIn(unusual),
                         [](const testing::TestParamInfo<Unusual> &info) {
                           return info.param.name;
                         });

/// A schedule of three steps a -> b -> c of 2, b's and 4 minutes, with b's duration and the
/// lag of a -> b as each case gives them, in the file or by an option.
struct Timing {
  const char *name;
  const char *time;                 ///< b's 'time' as written in the file; null: b has none
  const char *lag;                  ///< the 'dist' of a -> b; null: none, a lag of 0
  std::vector<std::string> options; ///< after --node-weight time --schedule
  int exitCode;
  std::string out, err;
};

void PrintTo(const Timing &c, std::ostream *os) {
  *os << c.name;
}

// Writes the plan as GraphML, with key t for the durations and d for the lags. A null leaves the
// data element out altogether, so that b has no duration or a -> b no lag, which is not the same
// as writing 0: a missing duration can be filled in by --default-node-weight. The edge b -> c
// never has a lag, so b's finish is c's start in all the schedules below.
std::string timedSteps(const Timing &c) {
  const std::string time =
      c.time != nullptr ? std::string("<data key=\"t\">") + c.time + "</data>" : "";
  const std::string lag =
      c.lag != nullptr ? std::string("<data key=\"d\">") + c.lag + "</data>" : "";
  return "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
         "<key id=\"t\" for=\"node\" attr.name=\"time\" attr.type=\"double\"/>\n"
         "<key id=\"d\" for=\"edge\" attr.name=\"dist\" attr.type=\"double\"/>\n"
         "<graph edgedefault=\"directed\">\n"
         "<node id=\"a\"><data key=\"t\">2</data></node>\n"
         "<node id=\"b\">" +
         time +
         "</node>\n"
         "<node id=\"c\"><data key=\"t\">4</data></node>\n"
         "<edge source=\"a\" target=\"b\">" +
         lag +
         "</edge>\n"
         "<edge source=\"b\" target=\"c\"/>\n"
         "</graph></graphml>\n";
}

// The first line of a schedule in CSV, shared by the expected schedules of Timings.
const char *const ScheduleHeader =
    "node,duration,earliest_start,earliest_finish,latest_start,latest_finish,slack,critical\n";

// Takes the rows alone. As a, b and c form a single chain, no step can be put off without delaying
// the end, so the rows given here have slack 0 and are critical.
std::string timedSchedule(const std::string &rows) {
  return ScheduleHeader + rows;
}

// The %s is a mark that badDuration replaces, not a format for printf. The message names
// plan.graphml, the file the test writes.
const std::string BadDuration =
    "quarn-run: plan.graphml: node 'b' has the duration %s, and a duration is a finite number "
    "of 0 or more\n";

// Puts the value and where it came from in place of the mark: "-1" and Own give "has the duration
// -1 (its 'time'), and a duration is ...". The 2 is the length of "%s".
std::string badDuration(const std::string &value, const std::string &origin) {
  std::string text = BadDuration;
  text.replace(text.find("%s"), 2, value + " (" + origin + ")");
  return text;
}

// The value is given as the message writes it, which can differ from the file: INF in the file is
// reported as inf.
std::string badLag(const std::string &value) {
  return "quarn-run: plan.graphml: the edge a -> b has the lag " + value +
         ", and a lag is a finite number\n";
}

// The two origins a bad duration can have: the attribute in the file, or the option that stood in
// for a missing one. The message says which, as the remedy differs.
const std::string Own = "its 'time'", ByDefault = "--default-node-weight, as it has no 'time'";
// What follows the quoted value in a refusal of the option itself: the line end and the pointer to
// the help. A bad duration in the file ends without that pointer, since the usage was right.
const std::string NotFinite = "\nTry 'quarn-run --help' for more information.\n";

// A step starts when the one before it ends, plus the lag. With b taking 3 and a lag of 2, a ends
// at 2, b runs from 4 to 7 and c from 7 to 11, so the project takes 11; with a lag of -1, b runs
// from 1 to 4 and c ends at 8. A default of nan or inf is refused as a bad option, while -1 is a
// finite number, so it passes there and is refused as b's duration.
const Timing Timings[] = {
    // b's duration in the file.
    {"NaNDuration", "NaN", nullptr, {}, 2, "", badDuration("NaN", Own)},
    {"InfiniteDuration", "INF", nullptr, {}, 2, "", badDuration("inf", Own)},
    {"MinusInfiniteDuration", "-INF", nullptr, {}, 2, "", badDuration("-inf", Own)},
    {"NegativeDuration", "-1", nullptr, {}, 2, "", badDuration("-1", Own)},
    {"ZeroDuration",
     "0",
     nullptr,
     {},
     0,
     timedSchedule("a,2,0,2,0,2,0,true\nb,0,2,2,2,2,0,true\nc,4,2,6,2,6,0,true\n"),
     "quarn-run: note: the project takes 6\n"},
    {"Duration",
     "3",
     nullptr,
     {},
     0,
     timedSchedule("a,2,0,2,0,2,0,true\nb,3,2,5,2,5,0,true\nc,4,5,9,5,9,0,true\n"),
     "quarn-run: note: the project takes 9\n"},
    // b without one: the default node weight; the option takes finite numbers only.
    {"NaNDefault",
     nullptr,
     nullptr,
     {"--default-node-weight", "nan"},
     2,
     "",
     "quarn-run: --default-node-weight needs a finite number, not 'nan'" + NotFinite},
    {"InfiniteDefault",
     nullptr,
     nullptr,
     {"--default-node-weight", "inf"},
     2,
     "",
     "quarn-run: --default-node-weight needs a finite number, not 'inf'" + NotFinite},
    {"MinusInfiniteDefault",
     nullptr,
     nullptr,
     {"--default-node-weight=-inf"},
     2,
     "",
     "quarn-run: --default-node-weight needs a finite number, not '-inf'" + NotFinite},
    {"NegativeDefault",
     nullptr,
     nullptr,
     {"--default-node-weight=-1"},
     2,
     "",
     badDuration("-1", ByDefault)},
    {"ZeroDefault",
     nullptr,
     nullptr,
     {"--default-node-weight", "0"},
     0,
     timedSchedule("a,2,0,2,0,2,0,true\nb,0,2,2,2,2,0,true\nc,4,2,6,2,6,0,true\n"),
     "quarn-run: note: the project takes 6\n"},
    {"Default",
     nullptr,
     nullptr,
     {"--default-node-weight", "3"},
     0,
     timedSchedule("a,2,0,2,0,2,0,true\nb,3,2,5,2,5,0,true\nc,4,5,9,5,9,0,true\n"),
     "quarn-run: note: the project takes 9\n"},
    // The lag of a -> b: NaN and -inf would drop the dependency, inf would put b at no time.
    {"NaNLag", "3", "NaN", {}, 2, "", badLag("NaN")},
    {"InfiniteLag", "3", "INF", {}, 2, "", badLag("inf")},
    {"MinusInfiniteLag", "3", "-INF", {}, 2, "", badLag("-inf")},
    // A negative lag is a lead: b starts a minute before a ends.
    {"NegativeLag",
     "3",
     "-1",
     {},
     0,
     timedSchedule("a,2,0,2,0,2,0,true\nb,3,1,4,1,4,0,true\nc,4,4,8,4,8,0,true\n"),
     "quarn-run: note: the project takes 8\n"},
    {"Lag",
     "3",
     "2",
     {},
     0,
     timedSchedule("a,2,0,2,0,2,0,true\nb,3,4,7,4,7,0,true\nc,4,7,11,7,11,0,true\n"),
     "quarn-run: note: the project takes 11\n"},
    // A duration is told of before a lag, the first node by id, and how many more there are.
    {"BadDurationsBeforeBadLags",
     "NaN",
     "NaN",
     {"--default-node-weight=-2"},
     2,
     "",
     badDuration("NaN", Own)},
};

class CliScheduleTimes : public testing::TestWithParam<Timing> {};

// Writes the plan into a fresh folder, asks for its schedule and compares the whole answer, so
// that a refusal is also seen to print no part of a table.
TEST_P(CliScheduleTimes, MakeAScheduleOrAreRefused) {
  const Timing &c = GetParam();
  char name[] = "/tmp/quarn-cli.XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  writeFile(folder + "/plan.graphml", timedSteps(c));
  std::vector<std::string> args{"Vessom", "plan.graphml", "--node-weight", "time", "--schedule"};
  // The options come last, behind the arguments all cases share.
  args.insert(args.end(), c.options.begin(), c.options.end());
  const Outcome outcome = runProgram(args, folder);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.err, c.err);
  unlink((folder + "/plan.graphml").c_str());
  rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cli, CliScheduleTimes, testing::ValuesIn(Timings),
                         [](const testing::TestParamInfo<Timing> &info) {
                           return info.param.name;
                         });

// The output name is relative, so the file appears in the run's working folder. The list of files
// is compared whole, which shows that no temporary file stays beside the result.
TEST_F(CliOutput, FileFormatFollowsItsExtension) {
  const Outcome outcome = runProgram({"Vessom", Data + "/small.csv", "-o", "values.json"}, folder);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  // The file holds just what --format json prints on standard output.
  EXPECT_EQ(readFile(folder + "/values.json"), SmallJson);
  EXPECT_EQ(files(), std::vector<std::string>{"values.json"});
}

// An output is either replaced whole or not touched. Each run starts from the same old content,
// and afterwards both the content and the list of files are checked.
TEST_F(CliOutput, OldFileUntouchedAfterAFailure) {
  const std::string target = folder + "/values.csv";
  // Each fails at another stage: reading, the plug-in's check, after the run.
  const std::vector<std::vector<std::string>> failing = {
      {"Vessom", Data + "/malformed.csv", "-o", target},
      {"Vessom", Data + "/cycle.csv", "-o", target},
      {"Vessom", Data + "/small.csv", "--path=deploy", "-o", target},
  };
  for (const auto &args : failing) {
    // Written anew for each run, so that one run that did overwrite the file does not make the
    // following ones fail too.
    writeFile(target, "old content\n");
    const Outcome outcome = runProgram(args, folder);
    EXPECT_NE(outcome.exitCode, 0) << args[1];
    EXPECT_EQ(readFile(target), "old content\n") << args[1];
    EXPECT_EQ(files(), std::vector<std::string>{"values.csv"}) << "no temporary file left";
  }
  // The counterpart: a run without a fault does replace this same file, so the old content above
  // survived because of the failures and not because the target could not be written.
  const Outcome outcome = runProgram({"Vessom", Data + "/small.csv", "-o", target}, folder);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(readFile(target), SmallCsv);
}

// The message shows the path that was asked for, and the folders missing on the way are not
// created.
TEST_F(CliOutput, UnwritableFolderIsAnError) {
  const Outcome outcome =
      runProgram({"Vessom", Data + "/small.csv", "-o", folder + "/no/such/values.csv"}, folder);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "quarn-run: cannot write " + folder +
                             "/no/such/values.csv: No such file or directory\n");
}

TEST_F(CliOutput, AGroupOfHundredsOnThePathIsOneShortStep) {
  // start -> a ring of 255 nodes -> end: the group is one step of the path.
  std::string csv = "source,target,dist\nstart,n0,1\n";
  // The remainder closes the ring: for i = 254 the target is n0 again. As each node reaches all
  // the others, the 255 nodes are one group for --condense.
  for (int i = 0; i < 255; ++i)
    csv += "n" + std::to_string(i) + ",n" + std::to_string((i + 1) % 255) + ",1\n";
  csv += "n254,end,1\n";
  writeFile(folder + "/ring.csv", csv);
  const Outcome text = runProgram({"Vessom", "ring.csv", "--condense", "--path", "-q"}, folder);
  EXPECT_EQ(text.exitCode, 0) << text.err;
  // The text shows three members and counts the rest, 255 - 3 = 252. The weights are those of the
  // edge into the group and the edge out of it; the edges inside the ring count nothing.
  EXPECT_EQ(text.out,
            "path: start -> {n0, n1, n2, \u2026 252 more} -> end\nweights: 1 + 1\ntotal: 2\n");
  const Outcome json =
      runProgram({"Vessom", "ring.csv", "--condense", "--path", "--format", "json", "-q"}, folder);
  EXPECT_EQ(json.exitCode, 0) << json.err;
  std::string members;
  // Builds "n0, n1, ..., n254", the members in the order of the file. JSON shortens nothing, as a
  // program reading it could not recover the missing names.
  for (int i = 0; i < 255; ++i)
    members += (i == 0 ? "" : ", ") + ("n" + std::to_string(i));
  EXPECT_NE(json.out.find("\"{" + members + "}\""), std::string::npos) << json.out;
}

// --path=build affects only the path that is printed: the file still has the values of all nodes,
// fetch included.
TEST_F(CliOutput, PathWithAFileWritesBoth) {
  const Outcome outcome =
      runProgram({"Vessom", Data + "/small.csv", "--path=build", "-o", "values.csv"}, folder);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, "path: build -> test -> say \"hi\"\nweights: 30 + 2\ntotal: 32\n");
  EXPECT_EQ(readFile(folder + "/values.csv"), SmallCsv);
}

TEST_F(CliOutput, SvgIsDrawnByGraphviz) {
  const Outcome outcome = runProgram({"Vessom", Data + "/small.csv", "-o", "small.svg"}, folder);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  // Pieces of the drawing are looked for rather than the whole compared, as the positions depend
  // on Graphviz and on the fonts at hand.
  const std::string svg = readFile(folder + "/small.svg");
  EXPECT_NE(svg.find("<svg "), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // Each id is drawn as escaped text, with its value below it.
  for (const char *text : {">fetch</text>", ">37</text>", ">docs, html</text>",
                           ">say &quot;hi&quot;</text>", ">back\\slash</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
}

/// The width and height in a PNG's header; 0 x 0 when the bytes are not a PNG.
std::pair<unsigned long, unsigned long> pngSize(const std::string &png) {
  // Reads four bytes at i as a big-endian number, the byte order of PNG: 00 00 03 84 gives 900.
  // The cast to unsigned char matters, as a byte above 0x7f would otherwise be negative and spoil
  // the bits already gathered.
  const auto at = [&](std::size_t i) {
    unsigned long value = 0;
    for (std::size_t k = i; k < i + 4; ++k)
      value = value << 8 | static_cast<unsigned char>(png[k]);
    return value;
  };
  // 33 bytes are the 8 of the signature and a whole IHDR chunk: 4 for its length, 4 for its type,
  // 13 of data and 4 of checksum. The size is tested first, so the reads below stay within the
  // text.
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  // The data of the IHDR chunk begins at byte 16, with the width and then the height.
  return {at(16), at(20)};
}

/// Whether the bytes are a whole PDF: its header, a page and the end-of-file marker.
bool isPdf(const std::string &pdf) {
  // The order of the conditions matters: the size is known to be above 1000 before 8 is taken from
  // it, so the subtraction cannot wrap around. The end marker has to begin within the last 8
  // bytes, which leaves room for a line end after its 5 letters and tells a whole file from one
  // cut short.
  return pdf.rfind("%PDF-1.", 0) == 0 && pdf.find("/Type /Page") != std::string::npos &&
         pdf.size() > 1000 && pdf.find("%%EOF", pdf.size() - 8) != std::string::npos;
}

// The drawing (Graphviz's cairo renderer) and the Gantt chart (librsvg) as pictures, chosen
// by the extension or by --format, to a file or to standard output.
TEST_F(CliOutput, PngAndPdfOfTheDrawingAndTheGanttChart) {
  // The three argument lists are named objects because the cases below refer to them and do not
  // copy them; they have to live as long as the table.
  const std::vector<std::string> drawing{"Vessom", Data + "/small.csv"};
  const std::vector<std::string> gantt{
      "Vessom", Data + "/milestones.graphml", "--node-weight", "time", "--no-dist", "--schedule"};
  const std::vector<std::string> lanes{
      "Vessom", Data + "/milestones.graphml", "--node-weight", "time", "--no-dist", "--workers",
      "2"};
  // A case joins one of the lists with its output options. The output names vary on purpose: an
  // upper-case .PDF is recognised as well, and "picture", without an extension, needs --format.
  const struct {
    const char *what;
    const std::vector<std::string> &run;
    std::vector<std::string> output; // empty file: standard output
    const char *file;
    bool png;
  } cases[] = {
      {"drawing as PNG", drawing, {"-o", "small.png"}, "small.png", true},
      {"drawing as PDF", drawing, {"-o", "small.PDF"}, "small.PDF", false},
      {"drawing as PNG named", drawing, {"--format", "png", "-o", "picture"}, "picture", true},
      {"drawing as PDF out", drawing, {"--format", "pdf"}, "", false},
      {"Gantt chart as PNG", gantt, {"-o", "plan.png"}, "plan.png", true},
      {"Gantt chart as PDF", gantt, {"-o", "plan.pdf"}, "plan.pdf", false},
      {"Gantt chart as PNG out", gantt, {"--format", "png"}, "", true},
      {"Gantt lanes as PNG", lanes, {"-o", "lanes.png"}, "lanes.png", true},
      {"Gantt lanes as PDF", lanes, {"-o", "lanes.pdf"}, "lanes.pdf", false},
  };
  for (const auto &c : cases) {
    // A copy, as the shared list must stay as it is for the cases that follow.
    std::vector<std::string> args = c.run;
    args.insert(args.end(), c.output.begin(), c.output.end());
    args.push_back("-q");
    const Outcome outcome = runProgram(args, folder);
    ASSERT_EQ(outcome.exitCode, 0) << c.what << ": " << outcome.err;
    EXPECT_EQ(outcome.err, "") << c.what;
    // An empty file name means the picture was written to standard output. Both ways end in a
    // std::string, which keeps the NUL bytes of a picture.
    const std::string bytes = *c.file == '\0' ? outcome.out : readFile(folder + "/" + c.file);
    if (c.png) {
      // Bytes that are no PNG give 0 x 0, which fails the comparisons below, so no separate check
      // of the format is needed.
      const auto [width, height] = pngSize(bytes);
      // Six named boxes drawn, or rows or lanes beside a 900 px time axis.
      EXPECT_GT(width, c.run == drawing ? 150u : 900u) << c.what;
      EXPECT_GT(height, c.run == drawing ? 200u : 100u) << c.what;
      EXPECT_GT(bytes.size(), 2000u) << c.what;
    } else {
      EXPECT_TRUE(isPdf(bytes)) << c.what << ": " << bytes.substr(0, 16);
    }
    if (c.run != drawing && !c.png) {
      // The chart's font, embedded as a subset, regular and bold (the critical steps).
      EXPECT_NE(bytes.find("+DejaVuSans\n"), std::string::npos) << c.what;
      // A PDF names an embedded subset by six letters, a plus sign and the font's name. The line
      // end in both searches keeps DejaVuSans-Bold from passing for DejaVuSans.
      EXPECT_NE(bytes.find("+DejaVuSans-Bold\n"), std::string::npos) << c.what;
    }
  }
}

// A Gantt chart taller than a PNG may be is refused, and the old picture stays.
TEST_F(CliOutput, AGanttChartTooTallForAPngIsAnErrorAndTheOldFileStays) {
  // 2000 edges in one chain make 2001 steps, and the chart grows in height with its steps: the
  // 36114 pixels of the message are more than the 32767 a side may have.
  std::string csv = "source,target,dist\n";
  for (int i = 0; i < 2000; ++i)
    csv += "s" + std::to_string(i) + ",s" + std::to_string(i + 1) + ",1\n";
  writeFile(folder + "/long.csv", csv);
  writeFile(folder + "/plan.png", "old picture\n");
  const Outcome outcome =
      runProgram({"Vessom", "long.csv", "--schedule", "-o", "plan.png", "-q"}, folder);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "quarn-run: cannot draw the Gantt chart as PNG: the picture is 988 x "
                         "36114 pixels, more than a PNG can hold (32767 on a side); write SVG "
                         "or PDF\n");
  // The size is refused without touching the target, so an earlier picture is not lost to a run
  // that cannot draw a new one.
  EXPECT_EQ(readFile(folder + "/plan.png"), "old picture\n");
  std::vector<std::string> left = files();
  // files() has no fixed order, and with two names the comparison needs one.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"long.csv", "plan.png"}));
  // PDF has no such bound.
  const Outcome pdf =
      runProgram({"Vessom", "long.csv", "--schedule", "-o", "plan.pdf", "-q"}, folder);
  EXPECT_EQ(pdf.exitCode, 0) << pdf.err;
  EXPECT_TRUE(isPdf(readFile(folder + "/plan.pdf")));
}

// Above --svg-max-nodes the drawing keeps the heaviest path (fetch -> build -> test ->
// say "hi") and what lies one edge from it, up to the limit, and says so; DOT stays whole.
TEST_F(CliOutput, SvgOfABigGraphDrawsThePathAndItsNeighbours) {
  // small.csv has six nodes. Four of them form the heaviest path, which leaves one place of the
  // five for either "docs, html" or "back\slash".
  const Outcome outcome = runProgram(
      {"Vessom", Data + "/small.csv", "-o", "small.svg", "--svg-max-nodes", "5"}, folder);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(
      outcome.err,
      "quarn-run: note: the graph has more than 5 nodes, so the drawing shows the heaviest "
      "path (its start, when it is longer) and, per node of it, the 3 nodes one edge away with "
      "the largest values, 5 at most; --svg-max-nodes N draws up to N nodes whole\n");
  const std::string svg = readFile(folder + "/small.svg");
  for (const char *text : {">fetch</text>", ">build</text>", ">test</text>",
                           ">say &quot;hi&quot;</text>", "5 of 6 nodes"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  // One neighbour fits beside the path's four nodes: the first by the order of the edges.
  EXPECT_EQ((svg.find(">docs, html</text>") != std::string::npos) +
                (svg.find(">back\\slash</text>") != std::string::npos),
            1);

  // A path longer than the limit is cut to its start.
  const Outcome cut = runProgram(
      {"Vessom", Data + "/small.csv", "-o", "cut.svg", "--svg-max-nodes", "2", "-q"}, folder);
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  const std::string start = readFile(folder + "/cut.svg");
  for (const char *text :
       {">fetch</text>", ">build</text>", "start of the heaviest path", ">2 of 6 nodes and "})
    EXPECT_NE(start.find(text), std::string::npos) << text;
  // With a limit of 2 the path itself is cut: fetch and build are drawn, and test, the third node
  // on it, is not.
  EXPECT_EQ(start.find(">test</text>"), std::string::npos);

  // DOT is given the same limit of 5 and still has to equal the expected file of the full graph,
  // as the limit concerns drawings.
  const Outcome dot = runProgram(
      {"Vessom", Data + "/small.csv", "--format", "dot", "--svg-max-nodes", "5"}, folder);
  ASSERT_EQ(dot.exitCode, 0) << dot.err;
  EXPECT_EQ(dot.out, readFile(Expected + "/small.dot"));
}

TEST_F(CliOutput, SvgKeepsTheInputsLabelsAndLeavesOutInvisibleEdges) {
  const Outcome outcome =
      runProgram({"Vessom", Data + "/ninja.dot", "-o", "ninja.svg", "-q"}, folder);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  const std::string svg = readFile(folder + "/ninja.svg");
  for (const char *text : {">main.c</text>", ">cc</text>", "<ellipse"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  // The nodes are shown by their labels, so the id of main.c must not appear as a text of the
  // drawing.
  EXPECT_EQ(svg.find(">0x04</text>"), std::string::npos);
  // main.c -> cc is drawn; main.c -> util.c is invisible in the input, and is not.
  EXPECT_NE(svg.find("<title>n3&#45;&gt;n1</title>"), std::string::npos);
  // The drawing names the nodes n0, n1 and so on in the order of the input: the first cc is n1,
  // main.c n3 and util.c n4. Graphviz writes the arrow of an edge's title with character
  // references.
  EXPECT_EQ(svg.find("<title>n3&#45;&gt;n4</title>"), std::string::npos);
}

TEST_F(CliOutput, SpecialFilesAreWrittenInPlace) {
  // Each named target is opened as it stands, never replaced by a regular file.
  const std::string fifo = folder + "/values.fifo", link = folder + "/link.csv";
  // A FIFO stands for the targets that cannot be replaced by renaming a new file over them:
  // whoever holds the old one open would never see the output.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
  for (const std::string &target : {fifo, link}) {
    // A reader that does not wait for a writer: the output fits in the pipe's buffer.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // --format is needed because the extension .fifo tells no format.
    const Outcome outcome =
        runProgram({"Vessom", Data + "/small.csv", "-o", target, "--format", "csv"}, folder);
    EXPECT_EQ(outcome.exitCode, 0) << target << ": " << outcome.err;
    std::string received(4096, '\0');
    // One read is enough: the program has ended, so all it wrote lies in the pipe, and the buffer
    // of 4096 bytes is larger than the output.
    const ssize_t got = read(reader, received.data(), received.size());
    close(reader);
    // A failed read returns -1, which must not be turned into a huge size; the text is then empty
    // and the comparison fails.
    received.resize(got > 0 ? static_cast<size_t>(got) : 0);
    EXPECT_EQ(received, SmallCsv) << target;
  }
  struct stat info;
  // lstat looks at the name itself. stat would follow the link and could not tell whether the link
  // had been replaced.
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(files().size(), 2u) << "no temporary file left";

  // Descriptors by name: the program's own standard output, opened again. (/dev/stdout is
  // the same; a test that went wrong there could replace the system's.)
  for (const char *target : {"/dev/fd/1", "/proc/self/fd/1"}) {
    // Within the child these names lead to the file runProgram gave it as standard output, so what
    // the program writes by the name is found in out. The run starts in the fixtures' folder,
    // hence the bare small.csv.
    const Outcome outcome = runProgram({"Vessom", "small.csv", "-o", target, "--format", "json"});
    EXPECT_EQ(outcome.exitCode, 0) << target << ": " << outcome.err;
    EXPECT_EQ(outcome.out, SmallJson) << target;
  }
  // A device, through a symlink of this folder, so that a failure would replace the link.
  const std::string null = folder + "/null.csv";
  ASSERT_EQ(symlink("/dev/null", null.c_str()), 0);
  const Outcome toNull = runProgram({"Vessom", Data + "/small.csv", "-o", null}, folder);
  EXPECT_EQ(toNull.exitCode, 0) << toNull.err;
  // Had the program renamed a file of its own over the name, this would be a regular file and no
  // longer a link.
  ASSERT_EQ(lstat(null.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(CliOutput, SpecialFileUntouchedAfterAFailure) {
  // A failing run never opens the target: a reader of the FIFO sees no writer at all.
  const std::string fifo = folder + "/values.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // With O_NONBLOCK the reading end opens at once although nobody writes yet; without it this open
  // would wait for a writer, and so would the test.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Outcome outcome =
      runProgram({"Vessom", Data + "/malformed.csv", "-o", fifo, "--format", "csv"}, folder);
  EXPECT_EQ(outcome.exitCode, 2);
  char byte;
  // 0 is the end of the file: no data, and no writer holds the FIFO. Were a writer still there
  // with nothing to read, the result would be -1 with EAGAIN.
  EXPECT_EQ(read(reader, &byte, 1), 0);
  close(reader);
  EXPECT_EQ(files(), std::vector<std::string>{"values.fifo"});

  // A device that fails the write: the error names the target.
  const std::string full = folder + "/full.csv";
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  // /dev/full can be opened for writing like any device, but each write to it fails for lack of
  // space, so this reaches the failure in the middle of writing and not at the opening.
  const Outcome toFull = runProgram({"Vessom", Data + "/small.csv", "-o", full}, folder);
  EXPECT_EQ(toFull.exitCode, 2);
  EXPECT_EQ(toFull.err, "quarn-run: cannot write " + full + ": No space left on device\n");
  struct stat info;
  ASSERT_EQ(lstat(full.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

/// A file or a symlink of the output folder: its content (or a link's target), mode, owner.
struct Entry {
  std::string name;
  std::string content; ///< "@new": the output of small.csv as CSV
  // When this is not empty the entry is a symbolic link, and its content, mode and owner are
  // neither set nor compared.
  std::string link = {};
  // The value 0 makes sense only in the folder after a run, where it stands for what the umask
  // leaves of 0666. Before a run the mode is applied as given.
  mode_t mode = 0644; ///< 0: the mode of a new file
  // The superuser by default, as the test runs as root and what it creates belongs to root.
  uid_t uid = 0;
  gid_t gid = 0;
};

/// An output replacing what is there: the folder as it is before and after the run.
struct Replacement {
  const char *name;
  bool asNobody; ///< run as the user nobody, to whom the folder belongs not
  // Decides what a run as nobody can do here: without write permission it cannot create a file
  // beside the target, and with the sticky bit it cannot replace a file of another user.
  mode_t folderMode;
  std::vector<Entry> before;
  // Relative to the folder, in which the program is started.
  std::string target;
  int exitCode;
  std::string err; ///< @TARGET@: the target's name
  // The complete folder: a name that is not listed, such as a leftover temporary file, fails the
  // test.
  std::vector<Entry> after;
  const char *sameFile = nullptr; ///< written over, not replaced: its inode stays
  /// Of the output (80 bytes) and of the message on standard error, a file too.
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

void PrintTo(const Replacement &c, std::ostream *os) {
  *os << c.name;
}

// The usual number of the user nobody on Linux, used for the user and for the group.
constexpr uid_t Nobody = 65534;
// A file name may have 255 bytes on Linux. With 248 taken, a temporary name that adds more than 7
// to it would be refused, so the program has to shorten the name there.
const std::string LongName = std::string(244, 'x') + ".csv"; // 248 bytes
// 1 + 125 * 2 + 4 = 255 bytes, the longest name allowed. The single x at the front puts each
// two-byte letter at an odd offset, so cutting the name after an even number of bytes within them
// splits a letter.
std::string longestName() {                                  // 255 bytes, cut inside é
  std::string name = "x";
  for (int i = 0; i < 125; ++i)
    name += "\xC3\xA9";
  return name + ".csv";
}

// Two ways of writing are told apart. Where the folder allows it the file is replaced, and mode
// and owner are carried over, 02754 with its set-group-ID bit included. Where it does not, the old
// file is written over and keeps its inode, which sameFile checks. When nobody replaces a file of
// root's, the new one belongs to nobody and 04777 becomes 0777. The limit of 64 bytes is less than
// the output but more than the 51 bytes of the error message, which goes to a file under the same
// limit.
const Replacement Replacements[] = {
    {"KeepsTheOwnerAndMode",
     false,
     0755,
     {{"values.csv", "old\n", {}, 02754, Nobody, Nobody}},
     "values.csv",
     0,
     "",
     {{"values.csv", "@new", {}, 02754, Nobody, Nobody}}},
    {"WritesThroughASymlink",
     false,
     0755,
     {{"link.csv", "", "values.csv"}, {"values.csv", "old\n", {}, 0640}},
     "link.csv",
     0,
     "",
     {{"link.csv", "", "values.csv"}, {"values.csv", "@new", {}, 0640}}},
    {"MakesTheFileALinkLeadsTo",
     false,
     0755,
     {{"link.csv", "", "new.csv"}},
     "link.csv",
     0,
     "",
     {{"link.csv", "", "new.csv"}, {"new.csv", "@new", {}, 0}}},
    {"RefusesALoopOfLinks",
     false,
     0755,
     {{"a.csv", "", "b.csv"}, {"b.csv", "", "a.csv"}},
     "a.csv",
     2,
     "quarn-run: cannot write @TARGET@: Too many levels of symbolic links\n",
     {{"a.csv", "", "b.csv"}, {"b.csv", "", "a.csv"}}},
    {"TakesANameOf248Bytes", false, 0755, {}, LongName, 0, "", {{LongName, "@new", {}, 0}}},
    {"TakesANameOf255Bytes",
     false,
     0755,
     {},
     longestName(),
     0,
     "",
     {{longestName(), "@new", {}, 0}}},
    {"WritesOverAFileInAFolderItMayNotWrite",
     true,
     0755,
     {{"values.csv", "old\n", {}, 0664, Nobody, Nobody}},
     "values.csv",
     0,
     "",
     {{"values.csv", "@new", {}, 0664, Nobody, Nobody}},
     "values.csv"},
    {"WritesOverAnothersFileInAStickyFolder",
     true,
     01777,
     {{"values.csv", "old\n", {}, 0666}},
     "values.csv",
     0,
     "",
     {{"values.csv", "@new", {}, 0666}},
     "values.csv"},
    {"LeavesAFileItWritesOverWholePastASizeLimit",
     true,
     0755,
     {{"values.csv", "old\n", {}, 0664, Nobody, Nobody}},
     "values.csv",
     2,
     "quarn-run: cannot write @TARGET@: File too large\n",
     {{"values.csv", "old\n", {}, 0664, Nobody, Nobody}},
     "values.csv",
     64},
    {"PassesNoSetUserIdBitToItself",
     true,
     0777,
     {{"tool.csv", "old\n", {}, 04777}},
     "tool.csv",
     0,
     "",
     {{"tool.csv", "@new", {}, 0777, Nobody, Nobody}}},
};

/// quarn-run with args in folder, in an environment of PATH alone, prepare run in the child
/// first (the run fails with 127 when it returns false); its outputs collected as
/// runProgram does.
Outcome runPrepared(const std::vector<std::string> &args, const std::string &folder,
                    const std::function<bool()> &prepare) {
  // Used where the child must change itself before the program starts, which posix_spawn offers no
  // action for. The strings and pointers are prepared before the fork, so the child has little
  // left to do but make system calls.
  std::vector<std::string> strings{QUARN_RUN_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &text : strings)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  char outName[] = "/tmp/quarn-cli-out.XXXXXX";
  char errName[] = "/tmp/quarn-cli-err.XXXXXX";
  // Opened before the child gives up its rights: it writes through the descriptors it inherits, so
  // the files may well belong to root with mode 0600.
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  Outcome outcome;
  // If the fork fails, pid is -1, no branch below applies, and the outcome keeps its exit code of
  // -1.
  const pid_t pid = fork();
  if (pid == 0) {
    char path[] = "PATH=/usr/bin:/bin";
    char *envp[] = {path, nullptr};
    // prepare comes first, so what follows happens under the new user and the new limits: the
    // folder must be one that user may enter. Any step that fails skips the rest and ends in the
    // 127 below.
    if (prepare() && dup2(outFd, STDOUT_FILENO) >= 0 && dup2(errFd, STDERR_FILENO) >= 0 &&
        chdir(folder.c_str()) == 0)
      execve(argv[0], argv.data(), envp);
    // _exit and not exit: the child is a copy of the test process, and exit would flush the output
    // buffers it copied a second time and run the handlers meant for the parent.
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(outFd);
  close(errFd);
  outcome.out = readFile(outName);
  outcome.err = readFile(errName);
  unlink(outName);
  unlink(errName);
  return outcome;
}

/// quarn-run with args in folder, as nobody when asked and under a file-size limit.
Outcome runAs(bool asNobody, rlim_t fileSizeLimit, const std::vector<std::string> &args,
              const std::string &folder) {
  return runPrepared(args, folder, [&] {
    // Soft and hard limit are set alike, so the program cannot raise its own limit again.
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    // The order matters. The limit comes first, as raising a hard limit needs the rights of root.
    // The supplementary groups and the group come before the user, as after setuid the process may
    // no longer change them and would keep the access of root's groups.
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
           (!asNobody ||
            (setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0));
  });
}

// Takes the folder from CliOutput, which already is a testing::Test. WithParamInterface adds the
// parameter alone, where TestWithParam would bring in a second Test as base.
class CliReplacement : public CliOutput, public testing::WithParamInterface<Replacement> {};

// Builds the folder as the case describes it, runs the program on it and compares every name,
// content, mode and owner afterwards.
TEST_P(CliReplacement, FolderAfterTheRun) {
  const Replacement &c = GetParam();
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to give files to another user";
  // The umask can only be read by setting another, so it is set back at once. The child inherits
  // it, which makes it the one that decides the mode of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  for (const Entry &entry : c.before) {
    const std::string file = folder + "/" + entry.name;
    // The target of a link need not exist yet: in two of the cases it is made later by this loop,
    // by the program or, in the loop of links, not as a file at all.
    if (!entry.link.empty()) {
      ASSERT_EQ(symlink(entry.link.c_str(), file.c_str()), 0);
      continue;
    }
    writeFile(file, entry.content);
    // The owner is set before the mode, as Linux clears the set-user-ID and set-group-ID bits of
    // an executable file when its owner changes; 02754 and 04777 would not survive the other
    // order.
    ASSERT_EQ(chown(file.c_str(), entry.uid, entry.gid), 0);
    ASSERT_EQ(chmod(file.c_str(), entry.mode), 0);
  }
  // Only now, after the files are in place. mkdtemp made the folder with 0700, which nobody could
  // not even enter.
  ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
  struct stat info;
  ino_t inode = 0;
  // The number of the inode is noted before the run. It stays when a file is written over and
  // changes when another is renamed into its place.
  if (c.sameFile != nullptr) {
    ASSERT_EQ(stat((folder + "/" + c.sameFile).c_str(), &info), 0);
    inode = info.st_ino;
  }

  const Outcome outcome =
      runAs(c.asNobody, c.fileSizeLimit, {"Vessom", Data + "/small.csv", "-o", c.target}, folder);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  std::string err = c.err;
  // 8 is the length of "@TARGET@". The message names the target as it was given, relative to the
  // folder.
  if (const size_t at = err.find("@TARGET@"); at != std::string::npos)
    err.replace(at, 8, c.target);
  EXPECT_EQ(outcome.err, err);

  std::vector<std::string> names;
  for (const Entry &entry : c.after) {
    names.push_back(entry.name);
    const std::string file = folder + "/" + entry.name;
    // lstat, so that a link is examined itself and not the file it leads to.
    ASSERT_EQ(lstat(file.c_str(), &info), 0) << entry.name;
    if (!entry.link.empty()) {
      ASSERT_TRUE(S_ISLNK(info.st_mode)) << entry.name;
      // readlink adds no terminating NUL. The array is filled with zeros and one byte is held
      // back, so the text always ends.
      char target[256] = {};
      EXPECT_GT(readlink(file.c_str(), target, sizeof target - 1), 0);
      EXPECT_EQ(target, entry.link);
      continue;
    }
    ASSERT_TRUE(S_ISREG(info.st_mode)) << entry.name;
    EXPECT_EQ(readFile(file), entry.content == "@new" ? SmallCsv : entry.content) << entry.name;
    // The mode of a file newly made: with a umask of 022 it is 0644.
    const mode_t newFile = 0666 & ~mask;
    // 07777 includes the set-ID and sticky bits, which are part of what has to be kept or dropped.
    EXPECT_EQ(info.st_mode & 07777, entry.mode != 0 ? entry.mode : newFile) << entry.name;
    EXPECT_EQ(info.st_uid, entry.uid) << entry.name;
    EXPECT_EQ(info.st_gid, entry.gid) << entry.name;
    if (c.sameFile != nullptr && entry.name == c.sameFile) {
      EXPECT_EQ(info.st_ino, inode) << "written over, not replaced";
    }
  }
  // Both lists are sorted, as files() has no fixed order, and compared whole, which finds files
  // too many as well as files missing.
  std::vector<std::string> present = files();
  std::sort(names.begin(), names.end());
  std::sort(present.begin(), present.end());
  EXPECT_EQ(present, names) << "no temporary file left";
  chmod(folder.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliReplacement, testing::ValuesIn(Replacements),
                         [](const testing::TestParamInfo<Replacement> &info) {
                           return info.param.name;
                         });

/// quarn-run with args in folder, not waited for; its outputs go to /dev/null.
pid_t startProgram(const std::vector<std::string> &args, const std::string &folder) {
  // The caller owns the returned process and has to wait for it. The environment is empty, and the
  // folder is changed as in runProgram.
  std::vector<std::string> strings{QUARN_RUN_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &text : strings)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  char *envp[] = {nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  // After a failed spawn the content of pid is not defined, so it is set back to -1, which the
  // callers test for.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(CliOutput, ASignalRemovesTheTemporaryFile) {
  // A chain long enough that its GraphML takes a while to write. Each signal is sent while
  // the hidden file exists, the program stopped meanwhile so that it cannot finish first.
  std::string chain = "source,target,dist\n";
  // 200,000 edges from each node to the next.
  for (int i = 0; i < 200000; ++i)
    chain += "n" + std::to_string(i) + ",n" + std::to_string(i + 1) + ",1\n";
  writeFile(folder + "/chain.csv", chain);
  const std::string target = folder + "/values.graphml";
  // Signals whose default action ends a process. A program that does not handle one of them would
  // die with its temporary file left behind.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}) {
    writeFile(target, "old content\n");
    bool sent = false;
    for (int attempt = 0; attempt < 3 && !sent; ++attempt) {
      const pid_t pid = startProgram({"Vessom", "chain.csv", "-o", target}, folder);
      ASSERT_GT(pid, 0);
      // The temporary file lies beside the target and is called after it, with a dot in front and
      // a varying end. Its presence shows that the program is in the middle of writing.
      const auto hidden = [&] {
        for (const std::string &file : files())
          if (file.rfind(".values.graphml.", 0) == 0)
            return true;
        return false;
      };
      int status = 0;
      // Ends when the temporary file is seen or when the program has ended. WNOHANG makes waitpid
      // return 0 while it still runs, so the loop goes on without blocking.
      while (!hidden() && waitpid(pid, &status, WNOHANG) == 0)
        usleep(200);
      // SIGSTOP cannot be caught, so the program stands still wherever it is. Between this and the
      // look above it may have finished its file, hence the second look below.
      if (kill(pid, SIGSTOP) == 0) {
        // WUNTRACED makes waitpid return for a stopped child too, and WIFSTOPPED then tells a stop
        // from an end.
        waitpid(pid, &status, WUNTRACED);
        sent = WIFSTOPPED(status) && hidden() && kill(pid, signal) == 0;
        // The signal sent to the stopped program is pending until it goes on, and acts then. The
        // program is also woken when no signal was sent, as the wait below would otherwise never
        // return.
        kill(pid, SIGCONT);
      }
      waitpid(pid, &status, 0);
      if (sent) {
        // The program has to die of the very signal after tidying up, not exit with a code, so
        // that its caller sees an end by that signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
      }
    }
    ASSERT_TRUE(sent) << strsignal(signal) << ": the program ended before it could be sent";
    EXPECT_EQ(readFile(target), "old content\n") << strsignal(signal);
    // The two are the input and the old output.
    EXPECT_EQ(files().size(), 2u) << strsignal(signal) << ": no temporary file left";
  }
}

/// The processes whose parent is pid, from /proc.
std::vector<pid_t> childrenOf(pid_t pid) {
  // Goes through the numbered folders of /proc and keeps those whose parent field is pid. The
  // result is a snapshot: processes may start and end meanwhile.
  std::vector<pid_t> children;
  DIR *dir = opendir("/proc");
  while (dirent *entry = dir ? readdir(dir) : nullptr) {
    // atoi gives 0 for names that are no numbers, such as "self", and these are passed over below.
    const pid_t id = static_cast<pid_t>(std::atoi(entry->d_name));
    if (id <= 0)
      continue;
    // "pid (name) state ppid ...": the name may hold anything, so the fields after its
    // last parenthesis.
    const std::string stat = readFile("/proc/" + std::to_string(id) + "/stat");
    // Searched from the end, since a process name may contain a closing parenthesis itself.
    const size_t close = stat.rfind(')');
    char state = 0;
    int parent = 0;
    // Without a parenthesis there is nothing to read and the entry is skipped. Of the fields
    // behind it the state is read only to get to the parent's number.
    if (close != std::string::npos &&
        std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
      children.push_back(id);
  }
  if (dir)
    closedir(dir);
  return children;
}

TEST_F(CliOutput, TheDrawingEndsWithTheProgram) {
  // A graph that Graphviz takes minutes to lay out. Each way the program can end while the
  // child draws: a signal it handles (to a file, to standard output) and SIGKILL.
  std::string graph = "source,target,dist\n";
  // Edges over 1, 7 and 31 places give a graph with many long edges, which keeps the layout busy.
  // They all lead from a lower to a higher number, so there is no cycle for the program to refuse.
  for (int i = 1; i < 1000; ++i)
    for (const int back : {1, 7, 31})
      if (i >= back)
        graph += "n" + std::to_string(i - back) + ",n" + std::to_string(i) + ",1\n";
  writeFile(folder + "/graph.csv", graph);
  // The orphaned child becomes this process's, so that its end can be waited for here
  // (and it is certain to be reaped, whatever the system's first process does).
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const struct {
    int signal;
    std::vector<std::string> args;
  } cases[] = {
      {SIGTERM, {"Vessom", "graph.csv", "-o", "graph.svg"}},
      {SIGINT, {"Vessom", "graph.csv", "--format", "svg"}},
      {SIGKILL, {"Vessom", "graph.csv", "-o", "graph.svg"}},
  };
  for (const auto &c : cases) {
    const pid_t pid = startProgram(c.args, folder);
    ASSERT_GT(pid, 0);
    std::vector<pid_t> children;
    int status = 0;
    // Polls until the drawing child appears, or stops when the program ended before that, which
    // the assertion after it reports.
    while ((children = childrenOf(pid)).empty() && waitpid(pid, &status, WNOHANG) == 0)
      usleep(1000);
    ASSERT_EQ(children.size(), 1u) << strsignal(c.signal) << ": no drawing child was seen";
    const pid_t child = children[0];
    kill(pid, c.signal);
    // The program is waited for before its child: only its death hands the child to this process.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << strsignal(c.signal);
    // Polled: it ends within milliseconds; the bound only keeps a failure from hanging.
    bool ended = false;
    // At most 30,000 rounds of a millisecond, so at least half a minute before the child is taken
    // to be running on.
    for (int i = 0; i < 30000 && !ended; ++i) {
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended)
        usleep(1000);
    }
    EXPECT_TRUE(ended) << strsignal(c.signal) << ": the drawing runs on without the program";
    if (!ended) {
      // A child that did not end is stopped here, so that a failing test leaves no process working
      // for minutes.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    // SIGKILL leaves the program no chance to remove anything, so the check for leftovers applies
    // to the other two.
    if (c.signal != SIGKILL) {
      EXPECT_EQ(files(), std::vector<std::string>{"graph.csv"}) << strsignal(c.signal);
    }
    // Clears what a killed run left, so that the check of a later case starts from the input
    // alone.
    for (const std::string &file : files()) // SIGKILL leaves the temporary file
      if (file != "graph.csv")
        unlink((folder + "/" + file).c_str());
  }
  // Given back, so that orphans of later tests do not pass to this process.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(CliOutput, AFileSizeLimitIsAnError) {
  // ulimit -f: the write fails with "File too large" rather than the program being killed.
  const std::string target = folder + "/values.graphml";
  writeFile(target, "old content\n");
  // The old limit is kept for putting it back. Only the soft limit is lowered, as a lowered hard
  // limit could not be raised again without privileges.
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  // 200 bytes are too few for the GraphML but enough for the error message, which is written to a
  // file and so falls under the same limit.
  limited.rlim_cur = 200; // the child inherits it; this process writes nothing meanwhile
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const Outcome outcome = runProgram({"Vessom", Data + "/small.csv", "-o", target}, folder);
  // Set back before the checks, so that a failure report written to a file is not cut off by the
  // limit.
  setrlimit(RLIMIT_FSIZE, &old);
  // Beyond the limit the system sends SIGXFSZ, which by default ends a process. An exit code of 2
  // shows that the write returned an error and the program lived to report it.
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "quarn-run: cannot write " + target + ": File too large\n");
  EXPECT_EQ(readFile(target), "old content\n");
  EXPECT_EQ(files(), std::vector<std::string>{"values.graphml"});
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The condition is nested because a compiler without __has_feature could not parse a call of it,
// not even behind an && that makes it irrelevant.
#define QUARN_TEST_ADDRESS_SANITIZER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
// The way of compilers that lack __has_feature but define this macro, as GCC does, when the
// sanitizer is on.
#define QUARN_TEST_ADDRESS_SANITIZER 1
#endif
#ifdef QUARN_TEST_ADDRESS_SANITIZER
// A constant rather than the macro in the tests, so that the code behind the skip is compiled in
// both builds.
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif

/// quarn-run with args in folder under an address-space limit of megabytes.
Outcome runUnderAddressLimit(std::uint64_t megabytes, const std::vector<std::string> &args,
                             const std::string &folder) {
  // The limit is set in the child alone, before the program is loaded, so it covers its libraries
  // as well. Under too small a limit the program does not even start, which also shows as an exit
  // code other than 0.
  return runPrepared(args, folder, [megabytes] {
    // A shift by 20 turns megabytes into bytes.
    const rlimit limit{megabytes << 20, megabytes << 20};
    return setrlimit(RLIMIT_AS, &limit) == 0;
  });
}

// Runs twice on the same large input, without and with GLIBC_TUNABLES, and expects the same output
// both times.
TEST_F(CliOutput, ALargeInputRunsWithItsArgumentsAsGiven) {
  // Past 64 MB of input quarn-run once started itself again (for huge pages), which had to
  // pass on the arguments, a name with a space and a relative path among them; a caller's
  // GLIBC_TUNABLES changes nothing either way.
  const int edges = 700000;
  std::string chain = "from,to,length\n";
  chain.reserve(std::size_t(edges) * 100);
  // 82 characters that still mean 1. The rows come to about 67.7 million bytes, just above the
  // 67,108,864 of 64 MB, so a shorter number or fewer edges would miss the size the test needs;
  // the assertion below guards it.
  const std::string one = "1." + std::string(80, '0'); // long rows: 64 MB from few edges
  for (int i = 0; i < edges; ++i)
    chain += std::to_string(i) + "," + std::to_string(i + 1) + "," + one + "\n";
  ASSERT_GT(chain.size(), std::size_t(64) << 20);
  writeFile(folder + "/big chain.csv", chain);
  // Frees the text, which is on disk by now, before the program needs memory for it.
  chain = std::string();
  for (const std::vector<std::string> &environment :
       {std::vector<std::string>{},
        std::vector<std::string>{"GLIBC_TUNABLES=glibc.malloc.arena_max=4"}}) {
    const Outcome outcome = runProgram(
        {"Vessom", "big chain.csv", "--dist", "length", "--threads", "3", "-o", "out values.csv"},
        folder, environment);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    const std::string values = readFile(folder + "/out values.csv");
    // The first 28 bytes are the header and two rows. Node 0 has 700,000 edges of weight 1 before
    // it, which the shortest exact form writes as 7e+05, and node 1 has one less.
    EXPECT_EQ(values.substr(0, 28), "node,value\n0,7e+05\n1,699999\n");
    const std::string last = "699999,1\n700000,0\n";
    // The size is checked first, as the subtraction below would wrap around for a shorter text.
    ASSERT_GT(values.size(), last.size());
    EXPECT_EQ(values.substr(values.size() - last.size()), last);
    // Removed so that the second run has to write the file itself.
    unlink((folder + "/out values.csv").c_str());
  }
}

TEST_F(CliOutput, OutOfMemoryIsAnError) {
  if (addressSanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  // From the smallest limit the program starts in, up a megabyte at a time until the run
  // succeeds: whichever step memory runs out in, the run ends with exit 2 and a message,
  // the old output intact, no temporary file and nothing on standard output.
  std::string chain = "source,target,dist\n";
  // Each edge leads 1 to 7 nodes ahead, so the graph has no cycles, but many nodes are the target
  // of several edges.
  for (int i = 0; i < 100000; ++i)
    chain += "node" + std::to_string(i) + ",node" + std::to_string(i + 1 + i % 7) + ",1\n";
  writeFile(folder + "/chain.csv", chain);
  // The search begins where --version runs, as below that even the loading of the program fails
  // and says nothing of its handling of memory. The bound of 1024 ends the loop if it never runs.
  std::uint64_t start = 16;
  while (start < 1024 && runUnderAddressLimit(start, {"--version"}, folder).exitCode != 0)
    start += 4;
  const std::vector<std::vector<std::string>> runs = {
      {"-o", "values.csv"}, {"-o", "values.graphml"}, {"-o", "values.json"}, {"--path"}};
  for (const auto &output : runs) {
    std::vector<std::string> args{"Vessom", "chain.csv"};
    args.insert(args.end(), output.begin(), output.end());
    // Empty for --path, which writes to standard output; this switches off the checks of the file
    // below.
    const std::string target = output[0] == "-o" ? folder + "/" + output[1] : "";
    bool outOfMemory = false, succeeded = false;
    // Each step adds one megabyte, so memory runs out at many different places of the run. The
    // search ends at the first success.
    for (std::uint64_t megabytes = start; megabytes < start + 400 && !succeeded; ++megabytes) {
      if (!target.empty())
        writeFile(target, "old content\n");
      const Outcome outcome = runUnderAddressLimit(megabytes, args, folder);
      succeeded = outcome.exitCode == 0;
      if (succeeded) {
        // A success must have produced something new: for a file, no longer the content written
        // before the run.
        EXPECT_NE(target.empty() ? outcome.out : readFile(target), "old content\n");
        break;
      }
      const std::string where = output.back() + " under " + std::to_string(megabytes) + " MB";
      ASSERT_EQ(outcome.exitCode, 2) << where << ": " << outcome.err;
      EXPECT_NE(outcome.err, "") << where;
      EXPECT_EQ(outcome.out, "") << where;
      // Not every failure has to carry this text, as a library may give up in its own words, but
      // at least one has to, or the search never reached the place it is for.
      outOfMemory = outOfMemory || outcome.err.find("out of memory while ") != std::string::npos;
      if (!target.empty()) {
        EXPECT_EQ(readFile(target), "old content\n") << where;
      }
      // The input alone, or the input and the old output.
      EXPECT_EQ(files().size(), target.empty() ? 1u : 2u) << where << ": no temporary file";
    }
    EXPECT_TRUE(succeeded) << output.back();
    EXPECT_TRUE(outOfMemory) << output.back() << ": no run ran out of memory";
    if (!target.empty())
      unlink(target.c_str());
  }
  // An endless line: memory runs out before the end of the field.
  const Outcome zero =
      runUnderAddressLimit(start + 64, {"Vessom", "/dev/zero", "--input-format", "csv"}, folder);
  // /dev/zero never ends and has no line end, so the reading can only end for lack of memory, and
  // it must end with a message.
  EXPECT_EQ(zero.exitCode, 2);
  EXPECT_EQ(zero.err, "quarn-run: out of memory while reading /dev/zero\n");
}

TEST_F(CliOutput, OutOfMemoryAroundTheWalkOrderedCopyIsAnError) {
  if (addressSanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  // Large enough for the copy the plug-in runs on (2^18 edges and more), which is made and
  // given its adjacency on threads: wherever memory runs out, or a thread cannot start,
  // the run ends with exit 2 and a message, and no output.
  std::string dag = "source,target,dist\n";
  // Node i leads to i + 13, i + 26, i + 39 and i + 52 where these exist. That makes 4 * 70,000 -
  // 13 * (1 + 2 + 3 + 4) = 279,870 edges, above the 2^18 = 262,144 from which the copy is made.
  const int nodes = 70000;
  for (int i = 0; i < nodes; ++i)
    for (int k = 1; k <= 4; ++k)
      if (i + 13 * k < nodes)
        dag += std::to_string(i) + "," + std::to_string(i + 13 * k) + ",1\n";
  writeFile(folder + "/dag.csv", dag);
  // The same search for the smallest limit the program starts in as in the test above.
  std::uint64_t start = 16;
  while (start < 1024 && runUnderAddressLimit(start, {"--version"}, folder).exitCode != 0)
    start += 4;
  const std::vector<std::string> args{"Vessom", "dag.csv", "--threads", "4", "-o", "values.csv"};
  // The threads' stacks make the need uneven: a limit that starts fewer threads can pass
  // where a higher one runs out, so the search goes on past the first success.
  bool succeeded = false, inTheRun = false;
  // Ends early once both have been seen: a run that succeeded and one that ran out of memory while
  // the graph was prepared.
  for (std::uint64_t megabytes = start; megabytes < start + 600 && !(succeeded && inTheRun);
       megabytes += 2) {
    const Outcome outcome = runUnderAddressLimit(megabytes, args, folder);
    if (outcome.exitCode == 0) {
      succeeded = true;
      // The output is removed so that the check of a later, failing run finds the input alone.
      unlink((folder + "/values.csv").c_str());
      continue;
    }
    const std::string where = "under " + std::to_string(megabytes) + " MB";
    ASSERT_EQ(outcome.exitCode, 2) << where << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "") << where;
    EXPECT_EQ(files().size(), 1u) << where << ": no output and no temporary file";
    // This message tells a failure in preparing the graph from one in reading the file, which
    // happens under smaller limits and is not what this test is after.
    inTheRun = inTheRun || outcome.err == "quarn-run: out of memory while preparing the graph\n";
  }
  EXPECT_TRUE(succeeded);
  EXPECT_TRUE(inTheRun) << "no run ran out of memory while the plug-in's graph was prepared";
}

TEST_F(CliOutput, OutOfMemoryWhileReadingXmlIsAnError) {
  if (addressSanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  // The XML readers' handlers run inside libxml2, which an exception must not cross: memory
  // running out in one ends as it does elsewhere, with exit 2 and a message.
  std::string graphml = "<?xml version='1.0'?>\n<graphml><key id=\"d0\" for=\"edge\" "
                        "attr.name=\"dist\" attr.type=\"double\"/><graph "
                        "edgedefault=\"directed\">\n";
  std::string gexf = "<?xml version='1.0'?>\n<gexf version=\"1.2\"><graph "
                     "defaultedgetype=\"directed\"><nodes>\n";
  std::string gml = "graph [\n directed 1\n";
  // 50,000 edges and one node more, written in three formats as the same chain.
  constexpr int count = 50000;
  // Up to and including count, since the last edge leads to that node.
  for (int i = 0; i <= count; ++i) {
    graphml += "<node id=\"node" + std::to_string(i) + "\"/>\n";
    gexf += "<node id=\"node" + std::to_string(i) + "\" label=\"n\"/>\n";
    gml += " node [ id " + std::to_string(i) + " label \"node" + std::to_string(i) + "\" ]\n";
  }
  gexf += "</nodes><edges>\n";
  for (int i = 0; i < count; ++i) {
    const std::string source = "node" + std::to_string(i), target = "node" + std::to_string(i + 1);
    graphml += "<edge source=\"" + source + "\" target=\"" + target +
               "\"><data key=\"d0\">1</data></edge>\n";
    gexf += "<edge source=\"" + source + "\" target=\"" + target + "\" weight=\"1\"/>\n";
    gml += " edge [ source " + std::to_string(i) + " target " + std::to_string(i + 1) +
           " weight 1 ]\n";
  }
  graphml += "</graph></graphml>\n";
  gexf += "</edges></graph></gexf>\n";
  gml += "]\n";
  writeFile(folder + "/chain.graphml", graphml);
  writeFile(folder + "/chain.gexf", gexf);
  writeFile(folder + "/chain.gml", gml);
  std::uint64_t start = 16;
  while (start < 1024 && runUnderAddressLimit(start, {"--version"}, folder).exitCode != 0)
    start += 4;
  // The GML input is not XML, but it goes through the same search and has to give the same
  // message.
  for (const char *input : {"chain.graphml", "chain.gexf", "chain.gml"}) {
    bool outOfMemory = false, succeeded = false;
    // One megabyte at a time, up to the first limit the file can be read and run in.
    for (std::uint64_t megabytes = start; megabytes < start + 400 && !succeeded; ++megabytes) {
      const Outcome outcome = runUnderAddressLimit(megabytes, {"Vessom", input, "--path"}, folder);
      succeeded = outcome.exitCode == 0;
      const std::string where = std::string(input) + " under " + std::to_string(megabytes) + " MB";
      if (!succeeded) {
        ASSERT_EQ(outcome.exitCode, 2) << where << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "") << where;
        // Compared whole, with the name of the input: the failure has to be reported as one of
        // reading, and nothing else may be said before it.
        outOfMemory = outOfMemory || outcome.err == "quarn-run: out of memory while reading " +
                                                        std::string(input) + "\n";
      }
    }
    EXPECT_TRUE(succeeded) << input;
    EXPECT_TRUE(outOfMemory) << input << ": no run ran out of memory while reading";
  }
}

TEST(CliStandardOutput, AFailedWriteIsReported) {
  // Whatever goes to standard output: the values, the path, the plug-in list, the version.
  const std::vector<std::vector<std::string>> runs = {
      {"Vessom", "small.csv"}, {"Vessom", "small.csv", "--path"}, {"--list"}, {"--version"}};
  for (const auto &args : runs) {
    // The device takes the opening but refuses the writes. Short outputs are buffered, so the
    // failure may show only when the buffer is flushed at the end, and the program must look at
    // that result too.
    const Outcome outcome = runProgram(args, Data, {}, -1, "/dev/full");
    EXPECT_EQ(outcome.exitCode, 2) << args.back();
    EXPECT_EQ(outcome.err, "quarn-run: cannot write standard output: No space left on device\n")
        << args.back();
  }
}

// The last id holds the text "&amp;" itself, after decoding. A reader that decoded twice would
// turn it into "&", and a writer that forgot to escape it would lose it on the next reading.
TEST_F(CliOutput, ReferencesInGraphMLIdsRoundTrip) {
  // Ids and key names written with predefined and character references are the decoded
  // text in every output, and GraphML written back reads as the same ids again.
  const char *const values = "node,value\n"
                             "R&D,2\n"
                             "a<b>c,0\n"
                             "\"say \"\"hi\"\" it's\",0\n"
                             "Métrique ☺ & &amp; <,0\n";
  const Outcome csv = runProgram({"Vessom", "entities.graphml", "--dist", "w<&>"});
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out, values);
  const Outcome json =
      runProgram({"Vessom", "entities.graphml", "--dist", "w<&>", "--format", "json"});
  EXPECT_EQ(json.out, "[\n"
                      "  {\"node\": \"R&D\", \"value\": 2},\n"
                      "  {\"node\": \"a<b>c\", \"value\": 0},\n"
                      "  {\"node\": \"say \\\"hi\\\" it's\", \"value\": 0},\n"
                      "  {\"node\": \"Métrique ☺ & &amp; <\", \"value\": 0}\n"
                      "]\n");
  // Twice through GraphML: the same ids each time, the file no longer growing.
  const std::string once = folder + "/once.graphml", twice = folder + "/twice.graphml";
  EXPECT_EQ(runProgram({"Vessom", "entities.graphml", "--dist", "w<&>", "-o", once}).exitCode, 0);
  // The second pass needs another result name, as a name that the input already has among its node
  // attributes is refused; see the case ResultNameTaken.
  EXPECT_EQ(
      runProgram({"Vessom", once, "--dist", "w<&>", "--result", "again", "-o", twice}).exitCode, 0);
  // In the file the id appears as "&amp;amp;", escaped once, in both passes. Were it escaped again
  // on top of that, the second file would show one more "amp;".
  for (const std::string &written : {once, twice}) {
    const std::string text = readFile(written);
    for (const char *id :
         {"<node id=\"R&amp;D\">", "<node id=\"a&lt;b&gt;c\">",
          "<node id=\"say &quot;hi&quot; it's\">", "<node id=\"Métrique ☺ &amp; &amp;amp; &lt;\">",
          "attr.name=\"w&lt;&amp;&gt;\""})
      EXPECT_NE(text.find(id), std::string::npos) << written << ": " << id;
    // Reading the written file gives the first output again, which closes the round.
    EXPECT_EQ(runProgram({"Vessom", written, "--dist", "w<&>"}).out, values) << written;
  }
  // DOT and SVG show each id as the label of its node.
  const Outcome dot =
      runProgram({"Vessom", "entities.graphml", "--dist", "w<&>", "--format", "dot"});
  for (const char *label :
       {"label=<R&amp;D<BR/>", "label=<a&lt;b&gt;c<BR/>", "label=<say &quot;hi&quot; it's<BR/>",
        "label=<Métrique ☺ &amp; &amp;amp; &lt;<BR/>"})
    EXPECT_NE(dot.out.find(label), std::string::npos) << label;
  const std::string svg = folder + "/entities.svg";
  EXPECT_EQ(runProgram({"Vessom", "entities.graphml", "--dist", "w<&>", "-o", svg}).exitCode, 0);
  const std::string drawn = readFile(svg);
  // The apostrophe is a character reference in the SVG, while DOT and GraphML leave it as it is.
  for (const char *text :
       {">R&amp;D</text>", ">a&lt;b&gt;c</text>", ">say &quot;hi&quot; it&#39;s</text>",
        ">Métrique ☺ &amp; &amp;amp; &lt;</text>"})
    EXPECT_NE(drawn.find(text), std::string::npos) << text;
}

TEST_F(CliOutput, PluginsOthersMayWriteAreRefused) {
  // A folder anyone may write, and a library anyone may write in a folder that is safe:
  // neither is loaded, each with the reason and the way to load it anyway.
  const std::string open = folder + "/open", safe = folder + "/safe";
  const std::string library = "/libvessom-copy.so";
  for (const std::string &dir : {open, safe}) {
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    writeFile(dir + library, readFile(VESSOM_PLUGIN_PATH));
  }
  // Set with chmod, as the mode given to mkdir is reduced by the umask: 0777 would become 0755
  // under 022. Here the folder is open to all and the library in it is not; in the other folder it
  // is the reverse.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod((safe + library).c_str(), 0666), 0);
  const std::string how = ") or set QUARN_UNSAFE_PLUGINS=1 to load it anyway\n";
  // A library that is not loaded is reported but is no error of the run: the list is still printed
  // and the exit code is 0.
  const Outcome refused = runProgram({"--plugins", open, "--plugins", safe, "--list"}, folder);
  EXPECT_EQ(refused.exitCode, 0);
  // The messages come in the order in which the folders were given, each with the path whose mode
  // has to change: the folder in one, the library file in the other.
  EXPECT_EQ(refused.err, "quarn-run: plug-in folder " + open +
                             " is not loaded: anyone may write to it; remove that (chmod go-w " +
                             open + how + "quarn-run: plug-in library " + safe + library +
                             " is not loaded: anyone may write to it; remove that (chmod go-w " +
                             safe + library + how);
  EXPECT_EQ(refused.out.find("libvessom-copy"), std::string::npos) << refused.out;
  // Asked for, both load (and register Vessom before the program's own folder does).
  const Outcome allowed = runProgram({"--plugins", open, "--plugins", safe, "--list"}, folder,
                                     {"QUARN_UNSAFE_PLUGINS=1"});
  EXPECT_EQ(allowed.exitCode, 0);
  EXPECT_NE(allowed.out.find(open + library), std::string::npos) << allowed.out;
  EXPECT_NE(allowed.err.find(safe + library + ": plug-in 'Vessom' is already registered"),
            std::string::npos)
      << allowed.err;
  // TearDown deletes files only, so a test with subfolders has to clear them itself.
  for (const std::string &dir : {open, safe}) {
    unlink((dir + library).c_str());
    rmdir(dir.c_str());
  }
}

TEST_F(CliOutput, PluginsUnderAFolderAnyoneMayWriteAreRefused) {
  // plugins/ itself is safe, but anyone may rename it and put another in its place: named by
  // --plugins, by QUARN_PLUGIN_PATH or through a link in a safe folder, it is not loaded.
  const std::string open = folder + "/open", plugins = open + "/plugins", safe = folder + "/safe";
  const std::string library = plugins + "/libvessom-copy.so";
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(plugins.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(safe.c_str(), 0755), 0);
  ASSERT_EQ(symlink(plugins.c_str(), (safe + "/plugins").c_str()), 0);
  writeFile(library, readFile(VESSOM_PLUGIN_PATH));
  // The message names both the plug-in folder and the folder above it that is open to all, since
  // the latter is the one to change.
  const std::string why = " is not loaded: anyone may write to " + open + ", which holds ";
  const std::string how =
      "; remove that (chmod go-w " + open + ") or set QUARN_UNSAFE_PLUGINS=1 to load it anyway\n";
  struct FolderCase {
    const char *what;
    std::vector<std::string> args, environment;
    std::string err;
  };
  // The same folder reached in three ways. Through the link the path given differs from the real
  // one, so the message has to show the real path, or the reader could not see what the open
  // folder has to do with it.
  const FolderCase cases[] = {
      {"--plugins", {"--plugins", plugins, "--list"}, {}, plugins + why + "it" + how},
      {"QUARN_PLUGIN_PATH",
       {"--list"},
       {"QUARN_PLUGIN_PATH=" + plugins},
       plugins + why + "it" + how},
      {"a link",
       {"--plugins", safe + "/plugins", "--list"},
       {},
       safe + "/plugins" + why + "its real path " + plugins + how},
  };
  for (const FolderCase &c : cases) {
    const Outcome outcome = runProgram(c.args, folder, c.environment);
    EXPECT_EQ(outcome.exitCode, 0) << c.what;
    EXPECT_EQ(outcome.err, "quarn-run: plug-in folder " + c.err) << c.what;
    EXPECT_EQ(outcome.out.find("libvessom-copy"), std::string::npos) << c.what << outcome.out;
  }
  // From the inside out: the library, the link, then plugins before the folder that holds it, as
  // rmdir takes empty folders only.
  unlink(library.c_str());
  unlink((safe + "/plugins").c_str());
  for (const std::string &dir : {plugins, open, safe})
    rmdir(dir.c_str());
}

TEST_F(CliOutput, TheProgramsOwnPluginFolderUnderAFolderAnyoneMayWriteIsRefused) {
  // A copy of the tree, program, host library and plug-in, in a folder anyone may write:
  // anyone could swap the plug-in folder beside the program for one of theirs.
  const std::string open = folder + "/open";
  // Parents stand before their children, so the list can be created from front to back and removed
  // from back to front.
  const std::string made[] = {open, open + "/bin", open + "/lib", open + "/lib/quarn",
                              open + "/lib/quarn/plugins"};
  for (const std::string &dir : made)
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // The layout has to be that of the build tree, as the program looks for its plug-ins at
  // ../lib/quarn/plugins from its own folder.
  const std::string copies[][2] = {
      {QUARN_RUN_PATH, open + "/bin/quarn-run"},
      {QUARN_BINARY_DIR "/lib/libquarn-core-4.1.so", open + "/lib/libquarn-core-4.1.so"},
      {VESSOM_PLUGIN_PATH, open + "/lib/quarn/plugins/libvessom-4.1.0.so"}};
  for (const auto &[from, to] : copies) {
    writeFile(to, readFile(from));
    // Without the execute permission the copied program could not be started.
    ASSERT_EQ(chmod(to.c_str(), 0755), 0);
  }
  const std::string program = open + "/bin/quarn-run";
  // First with an ordinary mode: the copy works and loads its own plug-in. The refusal that
  // follows is then due to the changed mode of the folder and not to a faulty copy.
  const Outcome safe = runProgram({"--list"}, folder, {}, -1, nullptr, nullptr, program);
  EXPECT_EQ(safe.err, "");
  EXPECT_NE(safe.out.find(open + "/lib/quarn/plugins/libvessom-4.1.0.so"), std::string::npos)
      << safe.out;
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const Outcome refused = runProgram({"--list"}, folder, {}, -1, nullptr, nullptr, program);
  EXPECT_EQ(refused.err, "quarn-run: plug-in folder " + open +
                             "/bin/../lib/quarn/plugins is not loaded: anyone may write to " +
                             open + ", which holds it; remove that (chmod go-w " + open +
                             ") or set QUARN_UNSAFE_PLUGINS=1 to load it anyway\n");
  // Without a plug-in only the heading is left. Its columns are narrower than in the case List, as
  // their width follows the entries.
  EXPECT_EQ(refused.out, "NAME  GROUP  CATEGORY  RELEASE  LIBRARY\n");
  for (const auto &[from, to] : copies)
    unlink(to.c_str());
  // Deepest folder first, each being empty by then.
  for (auto dir = std::rbegin(made); dir != std::rend(made); ++dir)
    rmdir(dir->c_str());
}

TEST_F(CliOutput, FileNamesThatAreNotUtf8AreUsedAsTheirBytes) {
  // A file name is bytes: \xff and \x80 are no UTF-8, é is. The file of that very name is
  // read or written, and a message shows such a byte as \xff.
  const std::string input = "in\xff\xc3\xa9.csv", plugins = "pl\xff";
  // The content is that of small.csv, so the output can be compared with SmallCsv although the
  // file's name differs.
  writeFile(folder + "/" + input, readFile(Data + "/small.csv"));
  ASSERT_EQ(mkdir((folder + "/" + plugins).c_str(), 0755), 0);
  const std::string library = folder + "/" + plugins + "/libvessom-copy.so";
  writeFile(library, readFile(VESSOM_PLUGIN_PATH));
  struct NameCase {
    const char *what;
    std::vector<std::string> args;
    int exitCode;
    std::string written; ///< the file the run makes, if any
    // Compared as a beginning, so an empty text asks nothing of standard error.
    std::string err;     ///< what standard error starts with
  };
  const NameCase cases[] = {
      {"input", {"Vessom", input}, 0, "", ""},
      {"-o", {"Vessom", input, "-o", "out\xff.csv"}, 0, "out\xff.csv", ""},
      {"--output=", {"Vessom", input, "--output=out\x80.json"}, 0, "out\x80.json", ""},
      {"-o of a drawing", {"Vessom", input, "-o", "out\xff.svg"}, 0, "out\xff.svg", ""},
      {"-o beside --path", {"Vessom", input, "--path", "-o", "p\xff.csv"}, 0, "p\xff.csv", ""},
      {"missing input",
       {"Vessom", "no\xff\xc3\xa9.csv"},
       2,
       "",
       "quarn-run: no\\xff\xc3\xa9.csv: cannot open: No such file or directory\n"},
      {"-o of no format",
       {"Vessom", input, "-o", "out\xff.txt"},
       2,
       "",
       "quarn-run: cannot tell the format of out\\xff.txt from its extension"},
      {"--plugins missing",
       {"--plugins", "none\xff", "--list"},
       0,
       "",
       "quarn-run: cannot read plug-in folder none\\xff: No such file or directory\n"},
  };
  for (const NameCase &c : cases) {
    const Outcome outcome = runProgram(c.args, folder);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << ": " << outcome.err;
    // The message shows the byte that is no UTF-8 as \xff but leaves the é, which is valid, as it
    // is.
    EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err) << c.what;
    if (!c.written.empty()) {
      // Looked up by the very bytes of the name: had the program replaced the odd byte by
      // something else, no file would be found here.
      EXPECT_FALSE(readFile(folder + "/" + c.written).empty()) << c.what;
      unlink((folder + "/" + c.written).c_str());
    }
  }
  EXPECT_EQ(runProgram({"Vessom", input}, folder).out, SmallCsv);
  // The copy in the folder of that name registers Vessom first.
  const Outcome listed = runProgram({"--plugins", folder + "/" + plugins, "--list"}, folder);
  // The list on standard output gives the path in its original bytes, unlike the messages on
  // standard error.
  EXPECT_NE(listed.out.find(library), std::string::npos) << listed.out;
  EXPECT_EQ(listed.err.find("quarn-run: " + folder + "/pl\\xff"), std::string::npos) << listed.err;
  std::vector<std::string> names = files();
  std::sort(names.begin(), names.end());
  // Only the input and the plug-in folder are left after the outputs were removed, so none was
  // written under a changed name as well.
  EXPECT_EQ(names, (std::vector<std::string>{input, plugins})) << "no other name written";
  unlink(library.c_str());
  rmdir((folder + "/" + plugins).c_str());
}

TEST(CliProgress, DrawnOnATerminalOnly) {
  // On a file (every other test) standard error stays empty; on a terminal the bar is
  // drawn and then erased, unless --quiet.
  for (const bool quiet : {false, true}) {
    int master, slave;
    // Not every environment can open a terminal, and where it cannot, the test has nothing to show
    // and is skipped.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      GTEST_SKIP() << "no terminal can be opened here (openpty: " << std::strerror(errno) << ")";
    std::vector<std::string> args{"Vessom", "small.csv"};
    if (quiet)
      args.push_back("--quiet");
    // The slave end is the program's standard error and makes it believe in a terminal. Nothing is
    // read while it runs, so what it draws has to fit in the terminal's buffer.
    const Outcome outcome = runProgram(args, Data, {}, slave);
    // Has to be closed before the reading below. Once no slave end is open, a read of the master
    // fails with EIO on Linux after the last data, and that ends the loop; with this one open it
    // would wait for ever.
    close(slave);
    std::string drawn;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
      drawn.append(buffer, static_cast<size_t>(n));
    close(master);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, SmallCsv);
    if (quiet) {
      EXPECT_EQ(drawn, "");
    } else {
      // Guards the subtraction below, which would wrap around for a shorter text.
      ASSERT_GE(drawn.size(), 4u);
      EXPECT_EQ(drawn.rfind("\rreading small.csv [", 0), 0u) << drawn;
      EXPECT_NE(drawn.find("] 100%"), std::string::npos) << drawn;
      // The last four bytes are a carriage return and the sequence that erases to the end of the
      // line, so nothing of the bar stays on the screen.
      EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K") << drawn;
    }
  }
}

TEST(CliHelp, NamesTheUsageAndEveryOption) {
  const Outcome outcome = runProgram({"--help"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out.rfind("Usage: quarn-run [options] ALGORITHM INPUT\n", 0), 0u);
  // The list also holds words that are no options: the two format names, the standard input or
  // output and the heading of the exit codes have to be explained as well.
  for (const char *option :
       {"--list", "--plugins", "--input-format", "--output", "--format", "--dist", "--default-dist",
        "--result", "--path", "--quiet", "--version", "--node-name", "--svg-max-nodes", "--digits",
        "GML", "GEXF", "standard", "Exit status"})
    EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
  EXPECT_EQ(outcome.out.find("path-from"), std::string::npos);
}

TEST(CliGantt, HideMilestonesLeavesTheStepsWithoutDurationOut) {
  for (const bool hide : {false, true}) {
    // --hide-milestones is last on purpose, so that pop_back takes off just this one option for
    // the run without it.
    std::vector<std::string> args{"Vessom",           "milestones.graphml", "--node-weight", "time",
                                  "--no-dist",        "--schedule",         "--format",      "svg",
                                  "--hide-milestones"};
    if (!hide)
      args.pop_back();
    const Outcome outcome = runProgram(args);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("class=\"milestone\"") != std::string::npos, !hide) << outcome.out;
    // The step phony takes no time and is drawn as a milestone. When hidden, its row goes too,
    // while link, which takes time, stays in both runs.
    EXPECT_EQ(outcome.out.find(">phony</text>") != std::string::npos, !hide);
    EXPECT_NE(outcome.out.find(">link</text>"), std::string::npos);
  }
}

// The Gantt chart has every step however many there are: no note of a partial drawing.
TEST(CliGantt, ABigScheduleIsNotCalledAPartialDrawing) {
  const Outcome outcome =
      runProgram({"Vessom", "small.csv", "--schedule", "--svg-max-nodes", "2", "--format", "svg"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err.find("note: the graph has more than"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.out.find(">fetch</text>"), std::string::npos);
  // "docs, html" lies off the heaviest path and the limit is 2, so a drawing cut to the limit
  // would lack it.
  EXPECT_NE(outcome.out.find(">docs, html</text>"), std::string::npos);
}

TEST(CliGantt, WorkersDrawALanePerWorker) {
  const Outcome outcome = runProgram({"Vessom", "milestones.graphml", "--node-weight", "time",
                                      "--no-dist", "--workers", "2", "--format", "svg", "-q"});
  // --workers alone asks for the chart of lanes, without --schedule.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  // One worker takes the chain compile, phony, link: one lane.
  EXPECT_NE(outcome.out.find("class=\"lane\" "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find(">worker 1</text>"), std::string::npos);
  EXPECT_EQ(outcome.out.find(">worker 2</text>"), std::string::npos);
  // The three steps form a chain, so nothing can run side by side: compile ends at 2, phony takes
  // 0 and link runs from 2 to 5. A second worker does not shorten it, and the makespan equals the
  // critical path.
  EXPECT_NE(outcome.out.find("makespan 5 on 2 workers (1 busy), critical path 5<"),
            std::string::npos);
  EXPECT_NE(outcome.out.find("<title>link: start 2, finish 5, worker 1"), std::string::npos);
}

} // namespace
