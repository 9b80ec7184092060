// A library that the host can load but that registers no plug-in.
#include <string>

// Some static state, so that the library has an initialisation of its own to run.
static const std::string unregisteredText = "nothing to register here";

extern "C" const char *emptyLibraryText() {
  return unregisteredText.c_str();
}
