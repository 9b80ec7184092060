// Tests of ElementValues, the carriers of one attribute: in its list and its bit form, at
// and around the switch between them, against a std::map.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GraphDocument.h"

namespace {

using qrun::ElementValues;

/// One store: a mark when text is null, else a text.
struct Op {
  std::size_t id;
  const char *text;
};

struct Case {
  const char *name;
  std::vector<Op> ops;
  std::size_t markAll = 0; ///< markAll(n) before the ops, when not 0
};

std::ostream &operator<<(std::ostream &out, const Case &c) {
  return out << c.name;
}

std::vector<Op> marks(std::size_t from, std::size_t to, std::size_t step) {
  std::vector<Op> ops;
  for (std::size_t id = from; id < to; id += step)
    ops.push_back({id, nullptr});
  return ops;
}

std::vector<Op> plus(std::vector<Op> ops, const std::vector<Op> &more) {
  ops.insert(ops.end(), more.begin(), more.end());
  return ops;
}

class ElementValuesCases : public testing::TestWithParam<Case> {};

TEST_P(ElementValuesCases, AnswersAsAMap) {
  const Case &c = GetParam();
  ElementValues values;
  std::map<std::size_t, std::string> reference;
  if (c.markAll != 0) {
    values.markAll(c.markAll);
    for (std::size_t id = 0; id < c.markAll; ++id)
      reference[id];
  }
  std::size_t last = 0;
  for (const Op &op : c.ops) {
    const bool fresh = reference.count(op.id) == 0;
    const bool stored = op.text != nullptr ? values.setText(op.id, op.text) : values.mark(op.id);
    EXPECT_EQ(stored, fresh) << op.id;
    if (op.text != nullptr)
      reference[op.id] = op.text; // a text replaces the one there
    else
      reference[op.id];
    last = std::max(last, op.id);
  }
  ASSERT_EQ(values.size(), reference.size());
  for (std::size_t id = 0; id <= last + 2; ++id) {
    const auto found = reference.find(id);
    ASSERT_EQ(values.has(id), found != reference.end()) << id;
    EXPECT_EQ(values.text(id), found != reference.end() ? found->second : "") << id;
  }
  std::vector<std::pair<std::size_t, std::string>> visited;
  values.visit([&](std::size_t id, std::string_view text) { visited.emplace_back(id, text); });
  const std::vector<std::pair<std::size_t, std::string>> expected(reference.begin(),
                                                                  reference.end());
  EXPECT_EQ(visited, expected);
}

const Case cases[] = {
    {"empty", {}},
    {"two far apart", {{5, nullptr}, {1000000, nullptr}}},
    // Every id: the list turns into bits when it reaches 1024 carriers, and grows as bits.
    {"every id past the switch", marks(0, 5000, 1)},
    {"every id to just below the switch", marks(0, 1023, 1)},
    // One id in 32 is where a bit per element costs what an unsigned int per carrier does
    // (the bits are taken when not larger); one in 33 stays a list.
    {"one in 32", marks(0, std::size_t(32) * 2048, 32)},
    {"one in 33", marks(0, std::size_t(33) * 2048, 33)},
    {"out of order and again", {{10, nullptr}, {3, nullptr}, {7, nullptr}, {3, nullptr}}},
    {"texts replace, out of order", {{2, "b"}, {0, "a"}, {2, "c"}, {9, ""}, {5, "e"}, {0, "z"}}},
    // Marks before the first text have an empty text; marks after it too.
    {"marks then texts", {{1, nullptr}, {4, "d"}, {6, nullptr}, {3, "c"}}},
    // A text on a list turned into bits: back to the list, every mark kept.
    {"bits then a text", plus(marks(0, 2048, 1), {{5000, "x"}, {7, "seven"}})},
    {"bits then a mark again", plus(marks(0, 2048, 1), {{100, nullptr}, {4000, nullptr}})},
    {"all marked, then more", {{3, nullptr}, {1, nullptr}}, 3},
};
INSTANTIATE_TEST_SUITE_P(ElementValues, ElementValuesCases, testing::ValuesIn(cases));

} // namespace
