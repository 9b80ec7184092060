// Tests of the programs' operator new: a large block is advised for huge pages, any block
// is freed as the heap's.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

/// The VmFlags of the mapping that holds address, from /proc/self/smaps; empty if none.
std::string flagsOfMapping(const void *address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= at && at < end;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0)
      return line.substr(8);
  }
  return "";
}

bool transparentHugePagesOffered() {
  std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  return std::getline(enabled, modes) && modes.find("[never]") == std::string::npos;
}

TEST(HugePageNewTest, ALargeBlockIsAdvisedForHugePages) {
  if (!transparentHugePagesOffered())
    GTEST_SKIP() << "the kernel offers no transparent huge pages";
  // 64 MiB, as a vector of a large graph's per-edge values would take: its middle lies in
  // whole huge pages whichever way the heap aligns it.
  std::vector<double> values(std::size_t(8) << 20, 1.0);
  const std::string flags = flagsOfMapping(values.data() + values.size() / 2);
  EXPECT_NE((" " + flags + " ").find(" hg "), std::string::npos) << flags;
}

TEST(HugePageNewTest, BlocksOfEverySizeComeAndGo) {
  // Sizes below, at and above the 2 MiB from which blocks are advised; new[] and the
  // nothrow form too, each freed by the delete that goes with it.
  for (const std::size_t bytes : {std::size_t(0), std::size_t(1), std::size_t(2) << 20,
                                  (std::size_t(2) << 20) + 1, std::size_t(24) << 20}) {
    auto *block = static_cast<unsigned char *>(::operator new(bytes));
    if (bytes != 0)
      block[bytes - 1] = 1;
    ::operator delete(block);
    std::unique_ptr<unsigned char[]> array(new unsigned char[bytes + 1]);
    array[bytes] = 2;
    void *maybe = ::operator new(bytes, std::nothrow);
    ASSERT_NE(maybe, nullptr);
    ::operator delete(maybe);
  }
}

} // namespace
