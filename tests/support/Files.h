// Test support: whole files read and written, and a scratch folder per test binary.
#ifndef QUARN_TESTS_FILES_H
#define QUARN_TESTS_FILES_H

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

namespace qrn::test {

/// The whole content of the file at path; empty when it cannot be read.
inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Replaces the content of the file at path with text.
inline void writeFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// A folder of this test binary's own under /tmp, made the first time it is asked for.
inline const std::string &scratchFolder() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/quarn-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

/// Writes content to a file of that name in the scratch folder; gives its path.
inline std::string scratchFile(const std::string &name, const std::string &content) {
  std::string path = scratchFolder() + "/" + name;
  writeFile(path, content);
  return path;
}

} // namespace qrn::test

#endif // QUARN_TESTS_FILES_H
