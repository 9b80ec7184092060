// End-to-end tests of quarn-run: the built program on small files, its whole output and
// exit code compared with what is expected.
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string Data = QUARN_SOURCE_DIR "/tests/cli/data";
const std::string Expected = QUARN_SOURCE_DIR "/tests/cli/expected";

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// The text with @DATA@ and @PLUGINS@ replaced by the folders of this tree.
std::string expand(std::string text) {
  const std::pair<std::string, std::string> names[] = {
      {"@DATA@", Data}, {"@PLUGINS@", QUARN_BINARY_DIR "/lib/quarn/plugins"}};
  for (const auto &[name, value] : names)
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.replace(at, name.size(), value);
  return text;
}

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

/// Runs quarn-run with args in folder, in an environment of its own (environment adds to a
/// minimal one), and collects what it wrote. With a terminal, standard error goes there.
Outcome runProgram(const std::vector<std::string> &args, const std::string &folder = Data,
                   const std::vector<std::string> &environment = {}, int terminal = -1) {
  char outName[] = "/tmp/quarn-cli-out.XXXXXX";
  char errName[] = "/tmp/quarn-cli-err.XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  EXPECT_TRUE(outFd >= 0 && errFd >= 0);

  std::vector<std::string> argStrings{QUARN_RUN_PATH};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // Graphviz keeps some memory until exit, which LeakSanitizer would report in the
  // sanitizer build; the suppressions name Graphviz's functions, which only a full unwind
  // through its frames finds.
  std::vector<std::string> envStrings{
      "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "ASAN_OPTIONS=fast_unwind_on_malloc=0",
      "LSAN_OPTIONS=print_suppressions=0:suppressions=" QUARN_SOURCE_DIR "/tests/cli/lsan.supp"};
  envStrings.insert(envStrings.end(), environment.begin(), environment.end());
  const auto pointers = [](std::vector<std::string> &strings) {
    std::vector<char *> list;
    for (std::string &s : strings)
      list.push_back(s.data());
    list.push_back(nullptr);
    return list;
  };
  std::vector<char *> argv = pointers(argStrings), envp = pointers(envStrings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, terminal >= 0 ? terminal : errFd, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid;
  Outcome outcome;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  outcome.out = readFile(outName);
  outcome.err = readFile(errName);
  unlink(outName);
  unlink(errName);
  return outcome;
}

/// One run, in the folder of the fixtures. An expected text "@file NAME" is the content of
/// tests/cli/expected/NAME.
struct Case {
  const char *name;
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;
  std::vector<std::string> environment = {};
};

void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

std::string expectedText(const std::string &text) {
  if (text.rfind("@file ", 0) == 0)
    return readFile(Expected + "/" + text.substr(6));
  return expand(text);
}

const char *const SmallCsv = "node,value\n"
                             "fetch,37\n"
                             "build,32\n"
                             "test,2\n"
                             "\"docs, html\",0\n"
                             "\"say \"\"hi\"\"\",0\n"
                             "back\\slash,0\n";

const char *const SmallJson = "[\n"
                              "  {\"node\": \"fetch\", \"value\": 37},\n"
                              "  {\"node\": \"build\", \"value\": 32},\n"
                              "  {\"node\": \"test\", \"value\": 2},\n"
                              "  {\"node\": \"docs, html\", \"value\": 0},\n"
                              "  {\"node\": \"say \\\"hi\\\"\", \"value\": 0},\n"
                              "  {\"node\": \"back\\\\slash\", \"value\": 0}\n"
                              "]\n";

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
    {"NetworkxGraphMLToCsv",
     {"Vessom", "networkx.graphml", "--dist", "weight"},
     0,
     "node,value\ncompile,2.5\ntest <unit>,0.5\nship,0\n",
     ""},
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
    {"EmptyGraph", {"Vessom", "empty.csv", "--format", "json"}, 0, "[]\n", ""},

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
    {"NoDistIsNoted",
     {"Vessom", "weights.csv"},
     0,
     "node,value\na,0\nb,0\nc,0\n",
     "quarn-run: note: weights.csv has no edge attribute 'dist', so every edge weighs 0; to "
     "weigh edges by weight, cost, give --dist NAME\n"},
    {"QuietSilencesTheNote",
     {"Vessom", "weights.csv", "--quiet"},
     0,
     "node,value\na,0\nb,0\nc,0\n",
     ""},
    {"DistThatIsMissing",
     {"Vessom", "weights.csv", "--dist", "length"},
     2,
     "",
     "quarn-run: weights.csv has no numeric edge attribute 'length'; it has weight, cost\n"},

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

    // Refusal and errors.
    {"CycleIsRefusedAndNamed",
     {"Vessom", "cycle.csv"},
     1,
     "",
     "The Graph must be acyclic\ncycle: b -> c -> a -> b\n"},
    {"SelfLoopIsACycle",
     {"Vessom", "selfloop.csv"},
     1,
     "",
     "The Graph must be acyclic\ncycle: b -> b\n"},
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
     "quarn-run: no plug-in named 'Vesom'; the plug-ins are: Vessom\n"},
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
     "quarn-run: Unknown option 'colour'.\nTry 'quarn-run --help' for more information.\n"},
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
    {"UnknownInputExtension",
     {"Vessom", "small.txt"},
     2,
     "",
     "quarn-run: cannot tell the format of small.txt from its extension; give --input-format "
     "graphml, csv, tsv or dot\nTry 'quarn-run --help' for more information.\n"},
    {"UnknownOutputExtension",
     {"Vessom", "small.csv", "-o", "out.xlsx"},
     2,
     "",
     "quarn-run: cannot tell the format of out.xlsx from its extension; give --format csv, "
     "json, graphml, dot or svg\nTry 'quarn-run --help' for more information.\n"},
    {"PathWithAFormatButNoFile",
     {"Vessom", "small.csv", "--path", "--format", "json"},
     2,
     "",
     "quarn-run: --path prints the path on standard output; give -o FILE for the values\n"
     "Try 'quarn-run --help' for more information.\n"},
    {"Version", {"--version"}, 0, "quarn-run 1.0\n", ""},
};

class CliRun : public testing::TestWithParam<Case> {};

TEST_P(CliRun, WholeOutputAndExitCode) {
  const Case &c = GetParam();
  const Outcome outcome = runProgram(c.args, Data, c.environment);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.out, expectedText(c.out));
  EXPECT_EQ(outcome.err, expectedText(c.err));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliRun, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

/// A fresh folder for output files, removed with what it holds.
class CliOutput : public testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/quarn-cli.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override {
    for (const std::string &file : files())
      unlink((folder + "/" + file).c_str());
    rmdir(folder.c_str());
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    while (dirent *entry = dir ? readdir(dir) : nullptr)
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.push_back(entry->d_name);
    if (dir)
      closedir(dir);
    return names;
  }
  std::string folder;
};

TEST_F(CliOutput, FileFormatFollowsItsExtension) {
  const Outcome outcome = runProgram({"Vessom", Data + "/small.csv", "-o", "values.json"}, folder);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(readFile(folder + "/values.json"), SmallJson);
  EXPECT_EQ(files(), std::vector<std::string>{"values.json"});
}

TEST_F(CliOutput, OldFileUntouchedAfterAFailure) {
  const std::string target = folder + "/values.csv";
  // Each fails at another stage: reading, the plug-in's check, after the run.
  const std::vector<std::vector<std::string>> failing = {
      {"Vessom", Data + "/malformed.csv", "-o", target},
      {"Vessom", Data + "/cycle.csv", "-o", target},
      {"Vessom", Data + "/small.csv", "--path=deploy", "-o", target},
  };
  for (const auto &args : failing) {
    writeFile(target, "old content\n");
    const Outcome outcome = runProgram(args, folder);
    EXPECT_NE(outcome.exitCode, 0) << args[1];
    EXPECT_EQ(readFile(target), "old content\n") << args[1];
    EXPECT_EQ(files(), std::vector<std::string>{"values.csv"}) << "no temporary file left";
  }
  const Outcome outcome = runProgram({"Vessom", Data + "/small.csv", "-o", target}, folder);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(readFile(target), SmallCsv);
}

TEST_F(CliOutput, UnwritableFolderIsAnError) {
  const Outcome outcome =
      runProgram({"Vessom", Data + "/small.csv", "-o", folder + "/no/such/values.csv"}, folder);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "quarn-run: cannot write " + folder +
                             "/no/such/values.csv: No such file or directory\n");
}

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
  const std::string svg = readFile(folder + "/small.svg");
  EXPECT_NE(svg.find("<svg "), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // Each id is drawn as escaped text, with its value below it.
  for (const char *text : {">fetch</text>", ">37</text>", ">docs, html</text>",
                           ">say &quot;hi&quot;</text>", ">back\\slash</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
}

TEST(CliProgress, DrawnOnATerminalOnly) {
  // On a file (every other test) standard error stays empty; on a terminal the bar is
  // drawn and then erased, unless --quiet.
  for (const bool quiet : {false, true}) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::vector<std::string> args{"Vessom", "small.csv"};
    if (quiet)
      args.push_back("--quiet");
    const Outcome outcome = runProgram(args, Data, {}, slave);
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
      ASSERT_GE(drawn.size(), 4u);
      EXPECT_EQ(drawn.rfind("\rreading small.csv [", 0), 0u) << drawn;
      EXPECT_NE(drawn.find("] 100%"), std::string::npos) << drawn;
      EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K") << drawn;
    }
  }
}

TEST(CliHelp, NamesTheUsageAndEveryOption) {
  const Outcome outcome = runProgram({"--help"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out.rfind("Usage: quarn-run [options] ALGORITHM INPUT\n", 0), 0u);
  for (const char *option :
       {"--list", "--plugins", "--input-format", "--output", "--format", "--dist", "--default-dist",
        "--result", "--path", "--quiet", "--version", "Exit status"})
    EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
  EXPECT_EQ(outcome.out.find("path-from"), std::string::npos);
}

} // namespace
