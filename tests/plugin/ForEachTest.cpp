// forEach visits every element once and deletes its iterator however the loop is left.
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/ForEach.h>

namespace qrn {
namespace {

/// Gives 0, 1, ..., size-1 and keeps count of the iterators alive.
class CountingIterator : public Iterator<int> {
public:
  // Counting up here and down in the destructor makes alive the number of iterators not yet
  // deleted: 0 after a loop means none leaked.
  explicit CountingIterator(int size) : size(size) { ++alive; }
  ~CountingIterator() override { --alive; }
  int next() override { return current++; }
  bool hasNext() override { return current < size; }
  static int alive;

private:
  int current = 0, size;
};
int CountingIterator::alive = 0;

/// Each way out of a loop over 0..4, giving the elements it visited.
std::vector<int> toTheEnd() {
  std::vector<int> seen;
  int i;
  forEach (i, new CountingIterator(5))
    seen.push_back(i);
  return seen;
}
std::vector<int> byBreak() {
  std::vector<int> seen;
  int i;
  forEach (i, new CountingIterator(5)) {
    seen.push_back(i);
    // The test comes after the push, so 2 is still recorded while 3 and 4 are never fetched.
    if (i == 2)
      break;
  }
  return seen;
}
std::vector<int> byContinue() {
  std::vector<int> seen;
  int i;
  forEach (i, new CountingIterator(5)) {
    // Skips 1 and 3 but must still move on to the next element, leaving 0, 2, 4.
    if (i % 2 != 0)
      continue;
    seen.push_back(i);
  }
  return seen;
}
std::vector<int> byReturn() {
  std::vector<int> seen;
  int i;
  forEach (i, new CountingIterator(5)) {
    seen.push_back(i);
    if (i == 1)
      return seen;
  }
  // Reached only if the return inside the loop did not leave the function.
  ADD_FAILURE() << "the loop did not return";
  return {};
}
// The vector is declared outside the try block so that the handler can still return what was seen
// before the throw.
std::vector<int> byException() {
  std::vector<int> seen;
  try {
    int i;
    forEach (i, new CountingIterator(5)) {
      seen.push_back(i);
      if (i == 3)
        throw std::runtime_error("out");
    }
  } catch (const std::runtime_error &) {
    return seen;
  }
  ADD_FAILURE() << "the loop did not throw";
  return {};
}
std::vector<int> nested() {
  std::vector<int> seen;
  int i, j;
  forEach (i, new CountingIterator(3)) {
    forEach (j, new CountingIterator(3)) {
      // Leaves the inner loop only. With i = 1 it records 10 and 11, breaks at j = 2, and the
      // outer loop goes on to i = 2, whose inner loop runs to its end.
      if (j > i)
        break;
      seen.push_back(10 * i + j);
    }
  }
  return seen;
}
std::vector<int> empty() {
  std::vector<int> seen;
  int i;
  forEach (i, new CountingIterator(0))
    seen.push_back(i);
  return seen;
}

struct ExitCase {
  const char *way;
  std::vector<int> (*loop)();
  std::vector<int> seen;
};

void PrintTo(const ExitCase &c, std::ostream *os) {
  *os << c.way;
}

class ForEach : public testing::TestWithParam<ExitCase> {};

TEST_P(ForEach, DeletesItsIteratorOnEveryWayOut) {
  // Starts from zero so that a leak in one case cannot fail the next.
  CountingIterator::alive = 0;
  EXPECT_EQ(GetParam().loop(), GetParam().seen);
  EXPECT_EQ(CountingIterator::alive, 0);
}

INSTANTIATE_TEST_SUITE_P(Exits, ForEach,
                         testing::Values(ExitCase{"end", toTheEnd, {0, 1, 2, 3, 4}},
                                         ExitCase{"break", byBreak, {0, 1, 2}},
                                         ExitCase{"continue", byContinue, {0, 2, 4}},
                                         ExitCase{"return", byReturn, {0, 1}},
                                         ExitCase{"exception", byException, {0, 1, 2, 3}},
                                         ExitCase{"nested", nested, {0, 10, 11, 20, 21, 22}},
                                         ExitCase{"empty", empty, {}}),
                         [](const testing::TestParamInfo<ExitCase> &info) {
                           // This becomes part of the test's name, so each way must be unique and
                           // hold only letters, digits or underscores.
                           return std::string(info.param.way);
                         });

} // namespace
} // namespace qrn
