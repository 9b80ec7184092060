// Where the operations of a loaded plug-in object run: each slot of its virtual table
// resolves into the plug-in library, except the version queries, which are the host's.
// This test is a host that links the host library, which holds copies of the framework's
// inline defaults; none of them may stand in for the plug-in's.
#include <dlfcn.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <quarn/Algorithm.h>
#include <quarn/Graph.h>

#include "support/VessomFixture.h"

namespace qrn::test {
namespace {

/// The tableSlots of Vessom's table in declaration order (Plugin, then Algorithm); a destructor
/// takes two.
struct Slot {
  const char *name;
  bool host; ///< implemented by the host library
};
const Slot tableSlots[] = {
    {"~Vessom (complete)", false},
    {"~Vessom (deleting)", false},
    {"icon", false},
    {"category", false},
    {"name", false},
    {"group", false},
    {"author", false},
    {"date", false},
    {"info", false},
    {"release", false},
    {"quarnRelease", false},
    {"major", true},
    {"minor", true},
    {"quarnMajor", true},
    {"quarnMinor", true},
    {"id", true},
    {"run", false},
    {"check", false},
};

std::string libraryOf(const void *address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    return "(unknown)";
  return info.dli_fname;
}

std::string fileName(const std::string &path) {
  return path.substr(path.rfind('/') + 1);
}

TEST(PluginVtable, EachSlotRunsInTheLibraryThatOwnsIt) {
  loadVessom();
  std::unique_ptr<Graph> graph(newGraph());
  DoubleProperty result(graph.get());
  VessomRun run(graph.get(), &result);
  ASSERT_NE(run.algorithm, nullptr);
  const void *const *table = *reinterpret_cast<const void *const *const *>(run.algorithm.get());
  const std::string plugin = fileName(VESSOM_PLUGIN_PATH);
  const std::string host = fileName(libraryOf(reinterpret_cast<const void *>(&newGraph)));
  ASSERT_EQ(host.rfind("libquarn-core-", 0), 0u) << host;
  for (std::size_t i = 0; i < sizeof tableSlots / sizeof *tableSlots; ++i)
    EXPECT_EQ(fileName(libraryOf(table[i])), tableSlots[i].host ? host : plugin)
        << "slot " << i << ": " << tableSlots[i].name;
}

} // namespace
} // namespace qrn::test
