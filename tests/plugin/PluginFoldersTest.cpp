// Plug-in folder layouts made in a temporary tree: what another user could replace is not
// loaded, with the reason and the way to load it anyway; the rest is.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Plugins.h"
#include "support/Files.h"

namespace {

/// A user and a group that this system does not know: the owner a test gives to what
/// "another user" may change. Only root can give them.
uid_t unusedUid() {
  uid_t uid = 12345;
  while (getpwuid(uid) != nullptr)
    ++uid;
  return uid;
}

gid_t unusedGid() {
  gid_t gid = 12345;
  while (getgrgid(gid) != nullptr)
    ++gid;
  return gid;
}

/// A folder of that mode, whatever the umask.
void folder(const std::string &path, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

/// A copy of the library that registers no plug-in: loading it runs its initialisation and
/// then says "the library registers no plug-in", which tells that it was loaded.
void library(const std::string &path) {
  qrn::test::writeFile(path, qrn::test::readFile(TEST_EMPTY_LIBRARY));
  ASSERT_EQ(chmod(path.c_str(), 0644), 0) << path;
}

void link(const std::string &target, const std::string &path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

void owner(const std::string &path, uid_t uid, gid_t gid) {
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
}

std::string refusal(const std::string &what, const std::string &reason, const std::string &remedy) {
  return what + " is not loaded: " + reason + "; " + remedy +
         ") or set QUARN_UNSAFE_PLUGINS=1 to load it anyway";
}

/// What a layout gives to load, the library as it is named when it loads, and the
/// refusal (empty: it loads).
struct Given {
  std::string path, library, refused;
};

struct Layout {
  const char *name;
  bool asRoot; ///< gives files to another user, which only root may do
  std::function<Given(const std::string &base)> make;
};

void PrintTo(const Layout &layout, std::ostream *os) {
  *os << layout.name;
}

const std::string uid = std::to_string(unusedUid()), gid = std::to_string(unusedGid());

const Layout Layouts[] = {
    {"ParentWritableByAnyone", false,
     [](const std::string &base) {
       // Anyone may rename plugins/ and put another in its place.
       folder(base + "/open", 0777);
       folder(base + "/open/plugins", 0755);
       library(base + "/open/plugins/libempty.so");
       return Given{base + "/open/plugins", base + "/open/plugins/libempty.so",
                    refusal("plug-in folder " + base + "/open/plugins",
                            "anyone may write to " + base + "/open, which holds it",
                            "remove that (chmod go-w " + base + "/open")};
     }},
    {"ParentStickyAsTmp", false,
     [](const std::string &base) {
       // Nobody else may rename what a sticky folder holds.
       folder(base + "/tmp", 01777);
       folder(base + "/tmp/plugins", 0755);
       library(base + "/tmp/plugins/libempty.so");
       return Given{base + "/tmp/plugins", base + "/tmp/plugins/libempty.so", ""};
     }},
    {"FolderItselfSticky", false,
     [](const std::string &base) {
       // The sticky bit does not keep others from adding a library to the folder.
       folder(base + "/plugins", 01777);
       library(base + "/plugins/libempty.so");
       return Given{base + "/plugins", base + "/plugins/libempty.so",
                    refusal("plug-in folder " + base + "/plugins", "anyone may write to it",
                            "remove that (chmod go-w " + base + "/plugins")};
     }},
    {"FolderWritableByItsGroup", true,
     [](const std::string &base) {
       folder(base + "/plugins", 0775);
       owner(base + "/plugins", 0, unusedGid());
       library(base + "/plugins/libempty.so");
       return Given{base + "/plugins", base + "/plugins/libempty.so",
                    refusal("plug-in folder " + base + "/plugins",
                            "group " + gid + " may write to it",
                            "remove that (chmod g-w " + base + "/plugins")};
     }},
    {"ParentWritableByItsGroup", true,
     [](const std::string &base) {
       folder(base + "/shared", 0770);
       owner(base + "/shared", 0, unusedGid());
       folder(base + "/shared/plugins", 0755);
       library(base + "/shared/plugins/libempty.so");
       return Given{base + "/shared/plugins", base + "/shared/plugins/libempty.so",
                    refusal("plug-in folder " + base + "/shared/plugins",
                            "group " + gid + " may write to " + base + "/shared, which holds it",
                            "remove that (chmod g-w " + base + "/shared")};
     }},
    {"FolderOfAnotherUser", true,
     [](const std::string &base) {
       folder(base + "/plugins", 0755);
       owner(base + "/plugins", unusedUid(), 0);
       library(base + "/plugins/libempty.so");
       return Given{base + "/plugins", base + "/plugins/libempty.so",
                    refusal("plug-in folder " + base + "/plugins", "user " + uid + " owns it",
                            "give it to root (chown root " + base + "/plugins")};
     }},
    {"ParentOfAnotherUser", true,
     [](const std::string &base) {
       // Its owner may rename plugins/ whatever its mode.
       folder(base + "/home", 0755);
       owner(base + "/home", unusedUid(), 0);
       folder(base + "/home/plugins", 0755);
       library(base + "/home/plugins/libempty.so");
       return Given{base + "/home/plugins", base + "/home/plugins/libempty.so",
                    refusal("plug-in folder " + base + "/home/plugins",
                            "user " + uid + " owns " + base + "/home, which holds it",
                            "give it to root (chown root " + base + "/home")};
     }},
    {"LibraryOfAnotherUser", true,
     [](const std::string &base) {
       folder(base + "/plugins", 0755);
       library(base + "/plugins/libempty.so");
       owner(base + "/plugins/libempty.so", unusedUid(), 0);
       return Given{base + "/plugins", base + "/plugins/libempty.so",
                    refusal("plug-in library " + base + "/plugins/libempty.so",
                            "user " + uid + " owns it",
                            "give it to root (chown root " + base + "/plugins/libempty.so")};
     }},
    {"FolderLinkedIntoAWritableOne", false,
     [](const std::string &base) {
       folder(base + "/open", 0777);
       folder(base + "/open/plugins", 0755);
       library(base + "/open/plugins/libempty.so");
       folder(base + "/safe", 0755);
       link(base + "/open/plugins", base + "/safe/plugins");
       return Given{base + "/safe/plugins", base + "/safe/plugins/libempty.so",
                    refusal("plug-in folder " + base + "/safe/plugins",
                            "anyone may write to " + base + "/open, which holds its real path " +
                                base + "/open/plugins",
                            "remove that (chmod go-w " + base + "/open")};
     }},
    {"LibraryLinkedIntoAWritableFolder", false,
     [](const std::string &base) {
       folder(base + "/open", 0777);
       library(base + "/open/libempty.so");
       folder(base + "/plugins", 0755);
       link("../open/libempty.so", base + "/plugins/libempty.so");
       return Given{base + "/plugins", base + "/plugins/libempty.so",
                    refusal("plug-in library " + base + "/plugins/libempty.so",
                            "anyone may write to " + base + "/open, which holds its real path " +
                                base + "/open/libempty.so",
                            "remove that (chmod go-w " + base + "/open")};
     }},
    {"LinkInAWritableFolderToASafeOne", false,
     [](const std::string &base) {
       // The link is followed once, and what is checked and loaded is where it led.
       folder(base + "/safe", 0755);
       folder(base + "/safe/plugins", 0755);
       library(base + "/safe/plugins/libempty.so");
       folder(base + "/open", 0777);
       link(base + "/safe/plugins", base + "/open/plugins");
       return Given{base + "/open/plugins", base + "/open/plugins/libempty.so", ""};
     }},
    {"LibraryInAWritableFolder", false,
     [](const std::string &base) {
       folder(base + "/open", 0777);
       library(base + "/open/libempty.so");
       return Given{base + "/open/libempty.so", base + "/open/libempty.so",
                    refusal("plug-in library " + base + "/open/libempty.so",
                            "anyone may write to " + base + "/open, which holds it",
                            "remove that (chmod go-w " + base + "/open")};
     }},
    {"LibraryInAStickyFolder", false,
     [](const std::string &base) {
       folder(base + "/tmp", 01777);
       library(base + "/tmp/libempty.so");
       return Given{base + "/tmp/libempty.so", base + "/tmp/libempty.so", ""};
     }},
    {"SafeLayout", false,
     [](const std::string &base) {
       folder(base + "/plugins", 0755);
       library(base + "/plugins/libempty.so");
       return Given{base + "/plugins", base + "/plugins/libempty.so", ""};
     }},
};

class PluginFolders : public testing::TestWithParam<Layout> {
protected:
  void SetUp() override {
    // Under /tmp itself, which is sticky: the tree is the caller's from there down.
    char name[] = "/tmp/quarn-folders.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    base = name;
    ASSERT_EQ(chmod(name, 0755), 0);
  }
  void TearDown() override {
    unsetenv("QUARN_UNSAFE_PLUGINS");
    std::error_code error;
    std::filesystem::remove_all(base, error);
  }
  std::string base;
};

TEST_P(PluginFolders, WhatAnotherUserMayReplaceIsRefused) {
  const Layout &layout = GetParam();
  if (layout.asRoot && geteuid() != 0)
    GTEST_SKIP() << "only root can give a file to another user";
  const Given given = layout.make(base);
  ASSERT_FALSE(HasFatalFailure());
  const std::string loaded = given.library + ": the library registers no plug-in";
  std::vector<std::string> problems;
  unsetenv("QUARN_UNSAFE_PLUGINS");
  qrun::loadPlugins({given.path}, problems);
  EXPECT_EQ(problems, std::vector<std::string>{given.refused.empty() ? loaded : given.refused});
  // Asked for, it loads all the same.
  problems.clear();
  setenv("QUARN_UNSAFE_PLUGINS", "1", 1);
  qrun::loadPlugins({given.path}, problems);
  EXPECT_EQ(problems, std::vector<std::string>{loaded});
}

INSTANTIATE_TEST_SUITE_P(Layouts, PluginFolders, testing::ValuesIn(Layouts),
                         [](const testing::TestParamInfo<Layout> &info) {
                           return std::string(info.param.name);
                         });

} // namespace

namespace {

TEST(PluginFoldersOfOneUser, AGroupOfTheCallerAloneMayWrite) {
  // A system with umask 002 gives each user a group of their own, and the folders they make
  // are writable by it: nobody else is in it, so nobody else may change them. Root's group
  // is such a group where only root has it, as in most containers.
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder to root's group";
  const group *rootGroup = getgrgid(0);
  bool alone = rootGroup != nullptr && rootGroup->gr_mem[0] == nullptr;
  setpwent();
  while (const passwd *user = alone ? getpwent() : nullptr)
    alone = user->pw_gid != 0 || user->pw_uid == 0;
  endpwent();
  if (!alone)
    GTEST_SKIP() << "root's group has other members here";
  char name[] = "/tmp/quarn-folders.XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string base = name;
  ASSERT_EQ(chmod(name, 0775), 0);
  owner(base, 0, 0);
  library(base + "/libempty.so");
  std::vector<std::string> problems;
  qrun::loadPlugins({base}, problems);
  EXPECT_EQ(problems, std::vector<std::string>{base + "/libempty.so: the library registers no "
                                                      "plug-in"});
  std::error_code error;
  std::filesystem::remove_all(base, error);
}

} // namespace
