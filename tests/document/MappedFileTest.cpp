// MappedFile: which files it takes as stored, and the bytes it gives by offset and mapped.
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "MappedFile.h"
#include "support/Files.h"

namespace {

using qrn::test::scratchFile;
using qrn::test::scratchFolder;

struct OpenCase {
  const char *name;
  std::string content;
  bool opens; ///< as stored; otherwise Input is the way in
};

std::ostream &operator<<(std::ostream &out, const OpenCase &c) {
  return out << c.name;
}

TEST(MappedFile, TakesOnlyRegularFilesThatAreNotCompressed) {
  const OpenCase cases[] = {
      {"plain.csv", "source,target\na,b\n", true},
      {"gzip.gz", std::string("\x1f\x8b\x08\0\0\0\0\0", 8), false},
      {"xz.xz", std::string("\3757zXZ\0\0\0", 8), false}, // \375: 0xFD
      // Shorter than xz's magic number: it cannot be xz, whatever it starts with.
      {"short", "\3757z", true},
      {"empty", "", true},
  };
  for (const OpenCase &c : cases) {
    qrun::MappedFile file;
    EXPECT_EQ(file.open(scratchFile(c.name, c.content)), c.opens) << c;
    if (c.opens) {
      EXPECT_EQ(file.size(), c.content.size()) << c;
    }
  }
  // Standard input, a folder and a file that is missing go through Input, which names them.
  for (const std::string &path : {std::string("-"), scratchFolder(), scratchFolder() + "/none"}) {
    qrun::MappedFile file;
    EXPECT_FALSE(file.open(path)) << path;
  }
}

TEST(MappedFile, ReadsByOffsetAndMapped) {
  std::string content;
  for (int i = 0; i < 20000; ++i)
    content += std::to_string(i) + '\n';
  qrun::MappedFile file;
  ASSERT_TRUE(file.open(scratchFile("numbers", content)));
  char part[16];
  ASSERT_TRUE(file.read(content.size() - sizeof part, sizeof part, part));
  EXPECT_EQ(std::string(part, sizeof part), content.substr(content.size() - sizeof part));
  EXPECT_FALSE(file.read(content.size() - 1, 2, part)) << "past the end";
  ASSERT_TRUE(file.map());
  EXPECT_EQ(std::string(file.data(), file.size()), content);
  // Pages given back are read again from the file.
  file.release(file.data(), file.data() + file.size());
  EXPECT_EQ(std::string(file.data(), file.size()), content);
}

TEST(MappedFile, AnEmptyFileIsNotMapped) {
  qrun::MappedFile file;
  ASSERT_TRUE(file.open(scratchFile("nothing", "")));
  EXPECT_FALSE(file.map());
}

} // namespace
