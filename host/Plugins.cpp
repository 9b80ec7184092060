// Plug-in folders of quarn-run and the loading of the libraries they hold.
#include "Plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include <quarn/Graph.h>
#include <quarn/PluginLister.h>

namespace qrun {

std::string defaultPluginFolder() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return QUARN_PLUGIN_SUBDIR;
  const std::string exe(self, static_cast<size_t>(length));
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

/// Whether loading from folders and files that anyone may write was asked for.
bool unsafePluginsAllowed() {
  const char *allowed = std::getenv("QUARN_UNSAFE_PLUGINS");
  return allowed != nullptr && std::strcmp(allowed, "1") == 0;
}

/// The refusal of what, which others may write: loading it would run whatever code anyone
/// put there, as ssh refuses a key file that others can change.
std::string writableByOthers(const std::string &what, const std::string &path) {
  return what + " " + path + " is not loaded: anyone may write to it; remove that (chmod o-w " +
         path + ") or set QUARN_UNSAFE_PLUGINS=1 to load it anyway";
}

/// Loads one library, unless anyone may write to it.
void loadLibrary(const std::string &path, const struct stat &info,
                 std::vector<std::string> &problems) {
  if ((info.st_mode & S_IWOTH) != 0 && !unsafePluginsAllowed()) {
    problems.push_back(writableByOthers("plug-in library", path));
    return;
  }
  std::string error;
  if (!qrn::PluginLister::loadPluginLibrary(path, error))
    problems.push_back(error);
}

/// A library given by its path: its folder must be safe too, since whoever may write there
/// may put another file in its place.
void loadLibraryFile(const std::string &path, const struct stat &info,
                     std::vector<std::string> &problems) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat folderInfo;
  if (::stat(folder.c_str(), &folderInfo) == 0 && (folderInfo.st_mode & S_IWOTH) != 0 &&
      !unsafePluginsAllowed()) {
    problems.push_back(writableByOthers("plug-in folder", folder));
    return;
  }
  loadLibrary(path, info, problems);
}

} // namespace

void loadPlugins(const std::vector<std::string> &folders, std::vector<std::string> &problems) {
  std::set<std::string> seen;
  for (const std::string &folder : folders) {
    char resolved[PATH_MAX];
    const std::string key = ::realpath(folder.c_str(), resolved) != nullptr ? resolved : folder;
    if (!seen.insert(key).second)
      continue;
    struct stat pathInfo;
    if (::stat(folder.c_str(), &pathInfo) == 0 && S_ISREG(pathInfo.st_mode)) {
      loadLibraryFile(folder, pathInfo, problems);
      continue;
    }
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      problems.push_back("cannot read plug-in folder " + folder + ": " + std::strerror(errno));
      continue;
    }
    struct stat folderInfo;
    if (::fstat(::dirfd(dir), &folderInfo) == 0 && (folderInfo.st_mode & S_IWOTH) != 0 &&
        !unsafePluginsAllowed()) {
      ::closedir(dir);
      problems.push_back(writableByOthers("plug-in folder", folder));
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
      const std::string path = std::string(folder).append("/").append(file);
      struct stat info;
      if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        loadLibrary(path, info, problems);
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
