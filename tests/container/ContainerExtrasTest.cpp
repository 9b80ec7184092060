// The declared operations that nothing in the system calls (add, get(i, bool&), getDefault,
// hasNonDefaultValue, findAll, and the private operator[] and findAllValues), in both
// representations; and a container of the pointer-holding traits form,
// MutableContainer<std::string>, which stores, erases, converts, resets and is destroyed
// without leaking or touching freed values (the sanitizer build checks that).
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ContainerProbe.h"

namespace {

using qrn::Iterator;
using qrn::MutableContainer;
using Probe = qrn::MutableContainerProbe;

/// Drains and deletes an iterator; false when it is null.
bool drain(Iterator<unsigned int> *it, std::vector<unsigned int> &out) {
  if (it == nullptr)
    return false;
  std::unique_ptr<Iterator<unsigned int>> owner(it);
  while (it->hasNext())
    out.push_back(it->next());
  return true;
}

std::vector<unsigned int> sorted(std::vector<unsigned int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

/// 2 -> 5, 4 -> 6, 7 -> 5 with default 0, in VECT (hash false) or HASH (hash true).
void fill(MutableContainer<int> &c, bool hash) {
  if (hash) {
    c.set(7, 5);
    c.set(1000, 1); // 1000 - 7 is examined: to HASH
    c.set(1000, 0);
  }
  c.set(2, 5);
  c.set(4, 6);
  c.set(7, 5);
  ASSERT_EQ(Probe::state(c), hash ? Probe::HASH : Probe::VECT);
  ASSERT_EQ(Probe::invariantFailure(c), "");
}

class ContainerUnused : public ::testing::TestWithParam<bool> {};

TEST_P(ContainerUnused, Add) {
  MutableContainer<int> c;
  fill(c, GetParam());
  c.add(2, 3); // 5 + 3
  EXPECT_EQ(c.get(2), 8);
  c.add(3, -2); // a default slot: 0 + -2
  EXPECT_EQ(c.get(3), -2);
  c.add(4, -6); // back to the default: erased
  EXPECT_EQ(c.get(4), 0);
  EXPECT_FALSE(c.hasNonDefaultValue(4));
  EXPECT_EQ(Probe::elementInserted(c), 3u); // 2, 3, 7
  c.add(50, 0);
  EXPECT_EQ(Probe::elementInserted(c), 3u);
  EXPECT_EQ(Probe::invariantFailure(c), "");
}

TEST_P(ContainerUnused, GetWithFlag) {
  MutableContainer<int> c;
  bool flag = true;
  EXPECT_EQ(c.get(2, flag), 0); // empty
  EXPECT_FALSE(flag);
  fill(c, GetParam());
  EXPECT_EQ(c.get(2, flag), 5);
  EXPECT_TRUE(flag);
  EXPECT_EQ(c.get(3, flag), 0); // inside the span, default
  EXPECT_FALSE(flag);
  EXPECT_EQ(c.get(4, flag), 6);
  EXPECT_TRUE(flag);
  EXPECT_EQ(c.get(1, flag), 0); // below the span
  EXPECT_FALSE(flag);
  c.get(7, flag);
  EXPECT_EQ(c.get(2000, flag), 0); // above it
  EXPECT_FALSE(flag);
  EXPECT_EQ(c.get(UINT_MAX, flag), 0);
  EXPECT_FALSE(flag);
  c.set(4, 0);
  EXPECT_EQ(c.get(4, flag), 0);
  EXPECT_FALSE(flag);
}

TEST_P(ContainerUnused, DefaultAndNonDefault) {
  MutableContainer<int> c;
  EXPECT_EQ(c.getDefault(), 0);
  EXPECT_FALSE(c.hasNonDefaultValue(0));
  fill(c, GetParam());
  EXPECT_EQ(c.getDefault(), 0);
  for (unsigned int i = 0; i < 12; ++i)
    EXPECT_EQ(c.hasNonDefaultValue(i), i == 2 || i == 4 || i == 7) << i;
  for (unsigned int i = 0; i < 12; ++i)
    EXPECT_EQ(Probe::at(c, i), c.get(i)) << i; // operator[] reads as get
  c.setAll(-4);
  EXPECT_EQ(c.getDefault(), -4);
  EXPECT_FALSE(c.hasNonDefaultValue(2));
  c.set(2, 0);
  EXPECT_TRUE(c.hasNonDefaultValue(2));
}

TEST_P(ContainerUnused, FindAll) {
  MutableContainer<int> c;
  std::vector<unsigned int> found;
  ASSERT_TRUE(drain(c.findAll(5), found)); // empty: nothing holds 5
  EXPECT_TRUE(found.empty());
  fill(c, GetParam());
  const bool dense = !GetParam();

  found.clear();
  ASSERT_TRUE(drain(c.findAll(5), found));
  if (dense) {
    EXPECT_EQ(found, (std::vector<unsigned int>{2, 7})); // increasing while dense
  }
  EXPECT_EQ(sorted(found), (std::vector<unsigned int>{2, 7}));

  found.clear();
  ASSERT_TRUE(drain(c.findAll(0, false), found)); // every index that holds a value
  EXPECT_EQ(sorted(found), (std::vector<unsigned int>{2, 4, 7}));

  found.clear();
  ASSERT_TRUE(drain(c.findAll(9), found)); // nothing holds 9
  EXPECT_TRUE(found.empty());

  // Sets that would include every index holding the default have no end: null.
  EXPECT_EQ(c.findAll(0), nullptr);
  EXPECT_EQ(c.findAll(5, false), nullptr);

  std::vector<std::pair<unsigned int, int>> pairs;
  ASSERT_TRUE(Probe::findAllValues(c, 0, false, pairs));
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (std::vector<std::pair<unsigned int, int>>{{2, 5}, {4, 6}, {7, 5}}));
}

INSTANTIATE_TEST_SUITE_P(Representations, ContainerUnused, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Hash" : "Vect");
                         });

// ---- the pointer-holding form ------------------------------------------------------------

using Strings = MutableContainer<std::string>;

void expectSound(const Strings &c) {
  EXPECT_EQ(Probe::invariantFailure(c), "");
}

TEST(ContainerStrings, StoreOverwriteErase) {
  Strings c;
  EXPECT_EQ(c.get(3), "");
  EXPECT_EQ(c.getDefault(), "");
  c.set(3, "alpha");
  c.set(3, "beta"); // the first copy is released
  c.set(4, std::string(200, 'x'));
  EXPECT_EQ(c.get(3), "beta");
  EXPECT_EQ(c.get(4), std::string(200, 'x'));
  c.set(4, ""); // erase: the copy is released, the slot holds the default
  EXPECT_EQ(c.get(4), "");
  EXPECT_EQ(Probe::elementInserted(c), 1u);
  c.set(5, "");       // erase of nothing
  c.set(3, c.get(3)); // storing a value read from the container itself
  EXPECT_EQ(c.get(3), "beta");
  c.add(3, "!");
  EXPECT_EQ(c.get(3), "beta!");
  bool flag = false;
  EXPECT_EQ(c.get(3, flag), "beta!");
  EXPECT_TRUE(flag);
  EXPECT_TRUE(c.hasNonDefaultValue(3));
  EXPECT_FALSE(c.hasNonDefaultValue(4));
  expectSound(c);
}

TEST(ContainerStrings, ConvertsBothWays) {
  Strings c;
  c.set(0, "v0");
  c.set(100, "v100"); // 1 < 25.25: to HASH, the pointers move into the map
  ASSERT_EQ(Probe::state(c), Probe::HASH);
  expectSound(c);
  c.set(100, "w100"); // overwrite in the map
  c.set(0, "");       // erase in the map
  c.set(0, "v0");
  for (unsigned int i = 1; i <= 37; ++i)
    c.set(i, "v" + std::to_string(i)); // the 37th sees 38 > 37.875: back to VECT
  ASSERT_EQ(Probe::state(c), Probe::VECT);
  expectSound(c);
  EXPECT_EQ(Probe::elementInserted(c), 39u);
  EXPECT_EQ(c.get(37), "v37");
  EXPECT_EQ(c.get(100), "w100");
  EXPECT_EQ(c.get(50), "");
  for (unsigned int i = 0; i <= 37; ++i)
    c.set(i, "");     // erase in the array
  c.set(1000, "far"); // 1 < 250.25: to HASH again, only the non-default pointers move
  ASSERT_EQ(Probe::state(c), Probe::HASH);
  expectSound(c);
  EXPECT_EQ(Probe::elementInserted(c), 2u);
  EXPECT_EQ(c.get(100), "w100");
  EXPECT_EQ(c.get(1000), "far");

  std::vector<unsigned int> found;
  ASSERT_TRUE(drain(c.findAll("far"), found));
  EXPECT_EQ(found, (std::vector<unsigned int>{1000}));
  EXPECT_EQ(c.findAll(""), nullptr);
}

TEST(ContainerStrings, SetAllInBothStates) {
  Strings c;
  c.set(1, "a");
  c.set(2, "b");
  c.setAll("dflt"); // VECT: the values are released, the array emptied
  expectSound(c);
  EXPECT_EQ(c.get(1), "dflt");
  c.set(1, "a");
  c.set(200, "b"); // to HASH
  ASSERT_EQ(Probe::state(c), Probe::HASH);
  c.setAll("other"); // HASH: the map and its values are released
  expectSound(c);
  EXPECT_EQ(c.get(200), "other");
  EXPECT_EQ(c.get(0), "other");
  c.set(5, "dflt");
  c.set(5, "other"); // erase: "other" is the default now
  EXPECT_EQ(Probe::elementInserted(c), 0u);
}

// setAll with a value that lives inside the container: the default itself, or a stored
// value. The new default must be copied before the old storage is released.
TEST(ContainerStrings, SetAllFromOwnValues) {
  Strings c;
  c.setAll("base");
  c.setAll(c.getDefault());
  EXPECT_EQ(c.getDefault(), "base");
  c.set(3, "stored");
  c.setAll(c.get(3)); // VECT
  EXPECT_EQ(c.getDefault(), "stored");
  EXPECT_EQ(c.get(3), "stored");
  c.set(0, "x");
  c.set(100, "y"); // HASH
  ASSERT_EQ(Probe::state(c), Probe::HASH);
  c.setAll(c.get(100));
  EXPECT_EQ(c.getDefault(), "y");
  EXPECT_EQ(c.get(0), "y");
  expectSound(c);
}

TEST(ContainerStrings, DestroyedHoldingValues) {
  {
    Strings dense;
    for (unsigned int i = 0; i < 30; ++i)
      dense.set(i, std::string(40, char('a' + i % 26)));
    dense.set(5, "");
    ASSERT_EQ(Probe::state(dense), Probe::VECT);
  }
  {
    Strings sparse;
    for (unsigned int i = 0; i < 30; ++i)
      sparse.set(i * 1000, std::string(40, char('a' + i % 26)));
    ASSERT_EQ(Probe::state(sparse), Probe::HASH);
  }
  {
    Strings emptied;
    emptied.set(0, "a");
    emptied.set(0, "");
  }
  {
    MutableContainer<std::vector<int>> vectors;
    vectors.set(2, {1, 2, 3});
    vectors.set(500, {4});
    EXPECT_EQ(vectors.get(2), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(vectors.get(3).empty());
  }
}

} // namespace
