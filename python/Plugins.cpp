// Plug-in folders of the Python module and the loading of the libraries they hold.
#include "Plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <quarn/Graph.h>
#include <quarn/PluginLister.h>

namespace qrun::python {

// Asks the dynamic linker which file holds qrn::newGraph and goes from that file's folder to the
// plug-ins; a path such as /a/lib/x.so gives /a/lib/../ plus the subfolder.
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
  // realpath fails if the folder does not exist; the unresolved path is then returned, so the
  // result is never empty.
  return ::realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder;
}

namespace {

bool isPluginFile(const std::string &file) {
  // The size test keeps the unsigned subtraction from wrapping: "a.so" passes, while "x.so.1"
  // fails on its ending.
  return file[0] != '.' && file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0;
}

} // namespace

void loadPlugins(const std::vector<std::string> &paths, std::vector<std::string> &problems) {
  for (const std::string &path : paths) {
    std::vector<std::string> libraries;
    struct stat info;
    // stat follows symbolic links, so a link to a library counts as a file. Anything else, a
    // missing path included, goes to opendir, whose errno supplies the reason.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      libraries.push_back(path);
    } else {
      DIR *dir = ::opendir(path.c_str());
      if (dir == nullptr) {
        problems.push_back("cannot read plug-in folder " + path + ": " + std::strerror(errno));
        continue;
      }
      while (const dirent *entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        const std::string full = path + "/" + file;
        if (isPluginFile(file) && ::stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode))
          libraries.push_back(full);
      }
      ::closedir(dir);
      // readdir promises no order, so sorting makes the load order repeatable within a folder; the
      // folders themselves keep the caller's order.
      std::sort(libraries.begin(), libraries.end());
    }
    // A library loaded before is a no-op for the registry, so a folder given twice is harmless.
    for (const std::string &library : libraries) {
      std::string error;
      if (!qrn::PluginLister::loadPluginLibrary(library, error))
        problems.push_back(error);
    }
  }
}

} // namespace qrun::python
