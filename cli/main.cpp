// quarn-run: loads the plug-ins of its plug-in folder and prints their identity.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include <quarn/Algorithm.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>

namespace {

std::string pluginFolder() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return QUARN_PLUGIN_SUBDIR;
  std::string exe(self, static_cast<size_t>(length));
  return exe.substr(0, exe.rfind('/')) + "/../" QUARN_PLUGIN_SUBDIR;
}

} // namespace

int main() {
  const std::string folder = pluginFolder();
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) {
    std::fprintf(stderr, "quarn-run: cannot open plug-in folder %s\n", folder.c_str());
    return 2;
  }
  while (dirent *entry = readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) {
      std::string error;
      if (!qrn::PluginLister::loadPluginLibrary(folder + "/" + file, error))
        std::fprintf(stderr, "quarn-run: %s\n", error.c_str());
    }
  }
  closedir(dir);
  for (const qrn::PluginInfo &info : qrn::PluginLister::availablePlugins()) {
    qrn::AlgorithmContext context;
    std::unique_ptr<qrn::Plugin> plugin(info.factory->createPluginObject(&context));
    std::printf("%s\n  group %s, category %s, release %s for quarn %s\n  %s, %s, %s\n  icon %s\n",
                plugin->name().c_str(), plugin->group().c_str(), plugin->category().c_str(),
                plugin->release().c_str(), plugin->quarnRelease().c_str(), plugin->author().c_str(),
                plugin->date().c_str(), plugin->info().c_str(), plugin->icon().c_str());
  }
  return 0;
}
