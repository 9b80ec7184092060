// A library that the host can load but that registers no plug-in.
#include <string>

// Some static state, so that the library has an initialisation of its own to run.
static const std::string spineEmptyText = "nothing to register here";

extern "C" const char *spineEmptyLibraryText() {
  return spineEmptyText.c_str();
}
