// Plug-in folders of quarn-run and the loading of the libraries they hold.
#include "Plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <grp.h>
#include <link.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include <quarn/Graph.h>
#include <quarn/PluginLister.h>

namespace qrun {

namespace {

/// realpath of path, empty when it cannot be resolved.
std::string resolvedPath(const char *path) {
  char resolved[PATH_MAX];
  return path != nullptr && ::realpath(path, resolved) != nullptr ? std::string(resolved)
                                                                  : std::string();
}

/// The program's own file where it was started through the dynamic loader (ld.so PROGRAM),
/// whose file /proc/self/exe then names; empty otherwise. The loader passes the program's
/// name on as AT_EXECFN.
std::string programStartedByLoader(const std::string &exe) {
  // The first object is the program; its PT_INTERP names the loader.
  const char *interpreter = nullptr;
  ::dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *found) {
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
          if (info->dlpi_phdr[i].p_type == PT_INTERP)
            *static_cast<const char **>(found) =
                reinterpret_cast<const char *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        return 1;
      },
      &interpreter);
  if (interpreter == nullptr || resolvedPath(interpreter) != exe)
    return "";
  return resolvedPath(reinterpret_cast<const char *>(::getauxval(AT_EXECFN)));
}

} // namespace

std::string defaultPluginFolder() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return QUARN_PLUGIN_SUBDIR;
  std::string exe(self, static_cast<size_t>(length));
  const std::string program = programStartedByLoader(exe);
  if (!program.empty())
    exe = program;
  return exe.substr(0, exe.rfind('/')) + "/../" QUARN_PLUGIN_SUBDIR;
}

std::string libraryPluginFolder() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void *>(&qrn::newGraph), &info) == 0 || info.dli_fname == nullptr)
    return QUARN_PLUGIN_SUBDIR;
  const std::string library = info.dli_fname;
  const std::size_t slash = library.rfind('/');
  const std::string folder =
      (slash == std::string::npos ? std::string(".") : library.substr(0, slash)) +
      "/../" QUARN_PLUGIN_SUBDIR;
  char resolved[PATH_MAX];
  return ::realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder;
}

std::vector<std::string> pluginFolders(const std::vector<std::string> &given,
                                       const char *environment) {
  std::vector<std::string> folders = given;
  if (environment != nullptr) {
    const std::string list = environment;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos)
        end = list.size();
      if (end > start)
        folders.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  folders.push_back(defaultPluginFolder());
  return folders;
}

namespace {

bool endsWith(const std::string &text, const char *suffix) {
  const size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

/// Whether loading from folders and files that others may change was asked for.
bool unsafePluginsAllowed() {
  const char *allowed = std::getenv("QUARN_UNSAFE_PLUGINS");
  return allowed != nullptr && std::strcmp(allowed, "1") == 0;
}

/// The name of user uid, or its number when the system knows no such user.
std::string userName(uid_t uid) {
  struct passwd entry, *found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}

/// Whether the caller is the one member of group gid (in the group's list and as anyone's
/// own group): the group of one user that systems with umask 002 give each, which Debian's
/// ssh allows to write too. A group with no member, or one the system does not know, is not.
bool groupOfCallerAlone(gid_t gid, uid_t caller) {
  struct group group, *found = nullptr;
  char buffer[16384];
  if (::getgrgid_r(gid, &group, buffer, sizeof buffer, &found) != 0 || found == nullptr)
    return false;
  const std::string callerName = userName(caller);
  bool member = false;
  for (char **name = group.gr_mem; *name != nullptr; ++name) {
    if (callerName != *name)
      return false;
    member = true;
  }
  ::setpwent();
  struct passwd entry, *next = nullptr;
  char entryBuffer[4096];
  bool alone = true;
  while (alone && ::getpwent_r(&entry, entryBuffer, sizeof entryBuffer, &next) == 0)
    if (next->pw_gid == gid) {
      alone = next->pw_uid == caller;
      member = true;
    }
  ::endpwent();
  return alone && member;
}

/// What lets another user change a file or folder: the start of a sentence that names it
/// ("anyone may write to", "user 1000 owns"), and what would end that ("remove that") with
/// the command to give it ("chmod o-w").
struct Weakness {
  std::string reason, remedy, command;
};

/// The Weakness of the file or folder of info; empty when only root and the caller may
/// change it. A folder above the plug-in may be writable with the sticky bit (as /tmp):
/// nobody else may then rename what it holds (stickyHolds); the plug-in folder itself may
/// not, since anyone could add a library to it.
Weakness weaknessOf(const struct stat &info, bool stickyHolds) {
  const uid_t caller = ::geteuid();
  if (info.st_uid != 0 && info.st_uid != caller)
    return {"user " + userName(info.st_uid) + " owns",
            caller == 0 ? "give it to root" : "give it to root or you",
            "chown " + userName(caller)};
  if (stickyHolds && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0)
    return {};
  // Removing the group's writing too costs nothing and spares a second refusal.
  if ((info.st_mode & S_IWOTH) != 0)
    return {"anyone may write to", "remove that",
            (info.st_mode & S_IWGRP) != 0 ? "chmod go-w" : "chmod o-w"};
  if ((info.st_mode & S_IWGRP) != 0 && !groupOfCallerAlone(info.st_gid, caller)) {
    struct group entry, *found = nullptr;
    char buffer[16384];
    const std::string name =
        ::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr
            ? found->gr_name
            : std::to_string(info.st_gid);
    return {"group " + name + " may write to", "remove that", "chmod g-w"};
  }
  return {};
}

/// The path made absolute and its "." and ".." taken away without looking at links: the
/// real path when no link is on the way.
std::string lexicalPath(const std::string &path) {
  std::error_code error;
  std::string plain = std::filesystem::absolute(path, error).lexically_normal().string();
  while (plain.size() > 1 && plain.back() == '/')
    plain.pop_back();
  return plain;
}

/// The refusal of the plug-in folder or library given (what: "plug-in folder"), whose
/// real path is real, when a user other than root and the caller may change it or a folder
/// above it up to the root, as ssh checks its files: whoever may rename one of them may put
/// a library of theirs in its place. Empty when none may, or when that was allowed.
std::string unsafeReason(const std::string &what, const std::string &given,
                         const std::string &real) {
  if (unsafePluginsAllowed())
    return {};
  const bool same = lexicalPath(given) == real;
  const std::string it = same ? "it" : "its real path " + real;
  const std::string refused = what + " " + given + " is not loaded: ";
  for (std::string path = real;;) {
    const bool top = path == real;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
      return refused + "cannot check " + path + ": " + std::strerror(errno);
    const Weakness weakness = weaknessOf(info, !top);
    if (!weakness.reason.empty())
      return refused + weakness.reason + " " + (top ? it : path + ", which holds " + it) + "; " +
             weakness.remedy + " (" + weakness.command + " " + (top && same ? given : path) +
             ") or set QUARN_UNSAFE_PLUGINS=1 to load it anyway";
    if (path == "/")
      return {};
    const std::size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

/// Loads the library given, of real path real, unless others may change it; the loader is
/// given the real path, so that a link changed meanwhile cannot lead it elsewhere.
void loadLibrary(const std::string &given, const std::string &real,
                 std::vector<std::string> &problems) {
  const std::string unsafe = unsafeReason("plug-in library", given, real);
  if (!unsafe.empty()) {
    problems.push_back(unsafe);
    return;
  }
  std::string error;
  if (qrn::PluginLister::loadPluginLibrary(real, error))
    return;
  // The loader names the library by the path it was given: name it as the caller did.
  for (const std::string &start :
       {"cannot load plug-in library " + real + ": ", real + ": the library registers no"})
    if (error.compare(0, start.size(), start) == 0) {
      error.replace(error.find(real), real.size(), given);
      break;
    }
  problems.push_back(error);
}

} // namespace

void loadPlugins(const std::vector<std::string> &folders, std::vector<std::string> &problems) {
  std::set<std::string> seen;
  for (const std::string &folder : folders) {
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr) {
      if (seen.insert(folder).second)
        problems.push_back("cannot read plug-in folder " + folder + ": " + std::strerror(errno));
      continue;
    }
    const std::string real = resolved;
    if (!seen.insert(real).second)
      continue;
    struct stat pathInfo;
    if (::stat(real.c_str(), &pathInfo) == 0 && S_ISREG(pathInfo.st_mode)) {
      loadLibrary(folder, real, problems);
      continue;
    }
    const std::string unsafe = unsafeReason("plug-in folder", folder, real);
    if (!unsafe.empty()) {
      problems.push_back(unsafe);
      continue;
    }
    DIR *dir = ::opendir(real.c_str());
    if (dir == nullptr) {
      problems.push_back("cannot read plug-in folder " + folder + ": " + std::strerror(errno));
      continue;
    }
    std::vector<std::string> files;
    while (const dirent *entry = ::readdir(dir)) {
      const std::string file = entry->d_name;
      if (file[0] != '.' && endsWith(file, ".so"))
        files.push_back(file);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    for (const std::string &file : files) {
      // A library may be a link to elsewhere: what is checked and loaded is where it leads.
      struct stat info;
      if (::realpath((real + "/" + file).c_str(), resolved) != nullptr &&
          ::stat(resolved, &info) == 0 && S_ISREG(info.st_mode))
        loadLibrary(folder + "/" + file, resolved, problems);
    }
  }
}

std::string pluginTable() {
  const std::vector<qrn::PluginInfo> plugins = qrn::PluginLister::availablePlugins();
  std::vector<std::vector<std::string>> rows{{"NAME", "GROUP", "CATEGORY", "RELEASE", "LIBRARY"}};
  for (const qrn::PluginInfo &info : plugins)
    rows.push_back({info.name, info.group, info.category, info.release,
                    info.library.empty() ? "(built in)" : info.library});
  std::vector<size_t> width(rows[0].size(), 0);
  for (const auto &row : rows)
    for (size_t column = 0; column < row.size(); ++column)
      width[column] = std::max(width[column], row[column].size());
  std::string table;
  for (const auto &row : rows) {
    for (size_t column = 0; column < row.size(); ++column) {
      table += row[column];
      if (column + 1 < row.size())
        table.append(width[column] - row[column].size() + 2, ' ');
    }
    table += '\n';
  }
  return table;
}

std::string pluginNames() {
  std::string names;
  for (const qrn::PluginInfo &info : qrn::PluginLister::availablePlugins())
    names += (names.empty() ? "" : ", ") + info.name;
  return names.empty() ? "none" : names;
}

} // namespace qrun
