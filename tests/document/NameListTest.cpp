// Tests of NameList, the documents' id lists, and of how the readers' name table hands its
// names over to one.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "NameList.h"
#include "NameTable.h"

namespace {

using qrun::NameList;

/// Every entry, through operator[] and through iteration, against what a vector holds.
void expectSame(const NameList &list, const std::vector<std::string> &model) {
  ASSERT_EQ(list.size(), model.size());
  EXPECT_EQ(list.empty(), model.empty());
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(list[i], model[i]) << "entry " << i;
    bytes += model[i].size();
  }
  EXPECT_EQ(list.textSize(), bytes);
  std::size_t i = 0;
  for (const std::string_view name : list) {
    ASSERT_LT(i, model.size());
    ASSERT_EQ(name, model[i]) << "entry " << i;
    ++i;
  }
  EXPECT_EQ(i, model.size());
}

const std::string nul("\0b\0", 3);

TEST(NameList, EmptyStringsBytesAndPadding) {
  const std::vector<std::string> names = {"", "a", nul, "\xC3\xA9t\xC3\xA9", "", "\xFF\xFE", ""};
  NameList list;
  expectSame(list, {});
  for (const std::string &name : names)
    list.push_back(name);
  expectSame(list, names);

  std::vector<std::string> model = names;
  list.resize(10); // new entries are empty
  model.resize(10);
  expectSame(list, model);
  list.push_back("after");
  model.push_back("after");
  expectSame(list, model);

  list.resize(3); // the text of the dropped entries goes too
  model.resize(3);
  expectSame(list, model);
  list.push_back("x");
  model.push_back("x");
  expectSame(list, model);

  list.resize(0);
  expectSame(list, {});
  list.push_back(nul);
  expectSame(list, {nul});
  list.clear();
  expectSame(list, {});
  list.push_back("");
  expectSame(list, {""});
}

/// Long random runs of push_back and resize either way against a vector, with the table
/// made to widen part way (as it does past 4 GiB of text) in the second run.
TEST(NameList, ManyEntriesAgainstVector) {
  for (const std::size_t narrowLimit : {std::size_t(UINT32_MAX), std::size_t(50000)}) {
    SCOPED_TRACE(narrowLimit);
    std::mt19937 random(7);
    const std::string alphabet("ab\0\xC3\xA9\xFF,\"\n", 9);
    NameList list;
    list.setNarrowLimitForTest(narrowLimit);
    std::vector<std::string> model;
    for (int step = 0; step < 30000; ++step) {
      const unsigned int what = random() % 100;
      if (what < 85) {
        std::string name(random() % 24, ' ');
        for (char &c : name)
          c = alphabet[random() % alphabet.size()];
        list.push_back(name);
        model.push_back(name);
      } else if (what < 93) {
        const std::size_t n = model.size() + random() % 6;
        list.resize(n);
        model.resize(n);
      } else {
        const std::size_t n = model.size() - std::min<std::size_t>(model.size(), random() % 6);
        list.resize(n);
        model.resize(n);
      }
      ASSERT_EQ(list.size(), model.size());
      if (step % 5000 == 0)
        expectSame(list, model);
    }
    EXPECT_GT(list.textSize(), std::size_t(50000)); // the second run did widen
    expectSame(list, model);
  }
}

TEST(NameList, ReserveBeyondTheNarrowLimit) {
  NameList list;
  list.setNarrowLimitForTest(8);
  list.push_back("abc");
  list.reserve(4, 20); // more text than 32-bit ends would hold here
  list.push_back("");
  list.push_back("defghijkl");
  list.push_back(nul);
  expectSame(list, {"abc", "", "defghijkl", nul});
}

TEST(NameList, TakesTextLaidOutEndToEnd) {
  const std::size_t ends[] = {0, 3, 3, 6};
  expectSame(NameList(std::string("abc\0de", 6), ends, 4), {"", "abc", "", std::string("\0de", 3)});
  expectSame(NameList(std::string(), nullptr, 0), {});
}

/// Names of every length around the ones the table keeps in its index, NUL bytes and
/// empty ones among them, come out whole in either order.
/// Ids in a width each: shorter ones padded, one of the full width unpadded; then every
/// change that a list takes lays them out end to end first, the strings as they were.
TEST(NameList, PaddedIdsAndTheChangesThatJoinThem) {
  const std::vector<std::string> ids = {"0", "12345", "7", "99999", "100", "42"};
  const auto padded = [&] {
    NameList list;
    std::size_t bytes = 0;
    for (const std::string &id : ids)
      bytes += id.size();
    list.layOutPadded(ids.size(), 5, bytes);
    for (std::size_t i = 0; i < ids.size(); ++i)
      ids[i].copy(list.paddedEntry(i), ids[i].size());
    return list;
  };
  NameList list = padded();
  expectSame(list, ids);
  const NameList copy = list;
  expectSame(copy, ids);

  std::vector<std::string> model = ids;
  list.push_back(nul); // a '\0' of its own, and longer than the width
  model.push_back(nul);
  expectSame(list, model);
  list.push_back("123456");
  model.push_back("123456");
  expectSame(list, model);

  list = padded();
  model = ids;
  list.resize(3);
  model.resize(3);
  expectSame(list, model);
  list = padded();
  model = ids;
  list.resize(8); // new entries are empty
  model.resize(8);
  expectSame(list, model);

  list = padded();
  list.reserve(100, 1000);
  expectSame(list, ids);
  list.clear();
  expectSame(list, {});

  // No room: every string is empty.
  list.layOutPadded(3, 0, 0);
  expectSame(list, {"", "", ""});
}

TEST(NameTable, ReleasesInSlotOrderAndInAnyOrder) {
  std::vector<std::string> names = {"", nul};
  for (int i = 0; i < 200; ++i) {
    const std::string name =
        std::string(static_cast<std::size_t>(i % 16), i % 3 == 0 ? '\0' : '\xC3') +
        std::to_string(i);
    names.push_back(name);
  }
  std::vector<unsigned int> reversed;
  for (unsigned int slot = static_cast<unsigned int>(names.size()); slot-- > 0;)
    reversed.push_back(slot);
  std::vector<unsigned int> identity(reversed.rbegin(), reversed.rend());
  std::vector<std::string> reversedNames(names.rbegin(), names.rend());

  const auto filled = [&] {
    qrun::detail::NameTable table;
    for (const std::string &name : names) {
      bool inserted = false;
      table.slot(name, inserted);
      EXPECT_TRUE(inserted);
    }
    return table;
  };
  {
    auto table = filled();
    expectSame(table.release(), names);
    EXPECT_EQ(table.size(), 0u);
  }
  {
    auto table = filled();
    expectSame(table.release(identity), names);
  }
  {
    auto table = filled();
    expectSame(table.release(reversed), reversedNames);
    EXPECT_EQ(table.size(), 0u);
  }
}

} // namespace
