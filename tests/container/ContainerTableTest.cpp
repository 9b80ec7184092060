// The container's edge cases as one table of store sequences. Each row starts
// from a new MutableContainer<int> (default 0, state VECT), runs its steps, and names the
// state, bounds, elementInserted, length of the representation and reads it expects
// afterwards, with the reason. After every step the container's invariants are checked and
// the whole content is compared with a plain map; conversions are counted.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ContainerProbe.h"

namespace {

using qrn::MutableContainer;
using Probe = qrn::MutableContainerProbe;

constexpr unsigned int U = UINT_MAX;      // empty mark
// An array whose maxIndex equals U counts as empty in the invariant check, so U can never be a
// stored index and rows store at T at the highest. Rows still pass U to get, where they expect the
// default.
constexpr unsigned int T = UINT_MAX - 1u; // largest valid index
constexpr int VECT = Probe::VECT;
constexpr int HASH = Probe::HASH;

// One operation of a row. kind decides which other fields count: Set and VectSet use i and v,
// SetAll uses v alone, Compress uses min, max and n, and Ratio uses ratio. The rest keep their
// zero initializers. The builders below fill kind, i and v by position, so those three must stay
// first and in this order.
struct Step {
  enum Kind { Set, SetAll, VectSet, VectToHash, HashToVect, Compress, Ratio } kind;
  unsigned int i = 0;
  int v = 0;
  unsigned int min = 0, max = 0, n = 0;
  double ratio = 0;
};
using Steps = std::vector<Step>;

// Joins sequences in execution order. The left operand is taken by value, so a chain such as S(5,
// 1) + S(7, 2) extends a copy and leaves its operands unchanged.
Steps operator+(Steps a, const Steps &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
/// set(i, v)
Steps S(unsigned int i, int v) {
  return {Step{Step::Set, i, v}};
}
/// set(i, v) for each i of first..last, in increasing order
Steps SR(unsigned int first, unsigned int last, int v) {
  Steps s;
  // The counter is wider than the index type so that the loop ends even when last is 4294967295;
  // an unsigned int would wrap to 0 and i <= last would hold forever. If first is above last the
  // result is an empty sequence.
  for (unsigned long long i = first; i <= last; ++i)
    s.push_back(Step{Step::Set, static_cast<unsigned int>(i), v});
  return s;
}
// The 0 only fills the index position, since a SetAll step reads nothing but v.
Steps ALL(int v) {
  return {Step{Step::SetAll, 0, v}};
}
/// The private operations, called through the probe.
Steps VS(unsigned int i, int v) {
  // The step needs the container in VECT when it runs, which the test asserts. v must also differ
  // from the current default, because the test records it in the model without the erase branch
  // that Set has.
  return {Step{Step::VectSet, i, v}};
}
// Forces the conversion whatever the density, which reaches cases that set alone would not, such
// as converting an array that holds no values at all.
Steps V2H() {
  return {Step{Step::VectToHash}};
}
// Passes bounds and a count of the row's choosing, which need not match the container: CMP(7, 6,
// 2) has max below min to exercise the unsigned difference. The fields are assigned by name
// because i and v come before them in the braces' order.
Steps CMP(unsigned int min, unsigned int max, unsigned int n) {
  Step s{Step::Compress};
  s.min = min;
  s.max = max;
  s.n = n;
  return {s};
}
// Overwrites the container's ratio field, which stays changed for the rest of the row, so this
// step goes before the stores it should affect.
Steps RATIO(double r) {
  Step s{Step::Ratio};
  s.ratio = r;
  return {s};
}

// Expected outcome of one sequence, filled by position, so a new field shifts every entry in the
// table. storeSize is separate from elementInserted because array slots may hold defaults: S(5, 1)
// + S(7, 2) gives 2 values in 3 slots. toHash and toVect leave out a change of state made by
// setAll. name becomes part of the test's name and must be unique, with only letters, digits and
// underscores.
struct Row {
  const char *name;
  Steps steps;
  int state;
  unsigned int minIndex, maxIndex, elementInserted;
  std::size_t storeSize; // array slots in VECT, map entries in HASH
  std::vector<std::pair<unsigned int, int>> reads;
  unsigned int toHash, toVect; // conversions seen
  const char *why;
};

// GoogleTest finds this overload through Row's namespace and prints the short name where it would
// otherwise dump the bytes of the structure.
void PrintTo(const Row &row, std::ostream *os) {
  *os << row.name;
}

// The expected switches follow from a limit of ratio x (max - min + 1), with ratio 0.25 unless a
// step changes it. For 0..100 the limit is 25.25: an array converts when the count is below it,
// and a map converts back only above 1.5 times it, 37.875. The count is the one before the store,
// so 25 values plus a store at 100 convert and 26 do not. Differences below 10 are not examined.
// The table is a local static, built on the first call, so it is ready when the suite is
// instantiated during static initialization.
const std::vector<Row> &rows() {
  static const std::vector<Row> table = {
      // ---- access: get, set, setAll ---------------------------------------------------
      {"Fresh",
       {},
       VECT,
       U,
       U,
       0,
       0,
       {{0, 0}, {1, 0}, {T, 0}, {U, 0}},
       0,
       0,
       "construction: empty VECT, both bounds all-ones; every index, 0 and 4294967294 "
       "included, reads the default 0"},
      {"ReadsOutsideVectSpan",
       S(5, 1) + S(7, 2),
       VECT,
       5,
       7,
       2,
       3,
       {{4, 0}, {5, 1}, {6, 0}, {7, 2}, {8, 0}, {0, 0}, {T, 0}, {U, 0}},
       0,
       0,
       "difference 2 is never examined; the array covers 5..7 with a default slot at 6; "
       "below minIndex and above maxIndex, and the empty mark, read the default"},
      {"EraseNeverHeldOnEmpty",
       S(3, 0),
       VECT,
       U,
       U,
       0,
       0,
       {{3, 0}},
       0,
       0,
       "storing the default on an empty container changes nothing, not even the bounds"},
      {"EraseNeverHeldOutsideSpan",
       S(5, 1) + S(9, 0) + S(2, 0) + S(T, 0),
       VECT,
       5,
       5,
       1,
       1,
       {{5, 1}, {9, 0}, {2, 0}},
       0,
       0,
       "a default stored outside the span does not widen it"},
      {"EraseNeverHeldInsideSpan",
       S(5, 1) + S(7, 1) + S(6, 0),
       VECT,
       5,
       7,
       2,
       3,
       {{6, 0}},
       0,
       0,
       "slot 6 already held the default: nothing is counted down"},
      {"EraseInVect",
       S(2, 1) + S(4, 1) + S(4, 0),
       VECT,
       2,
       4,
       1,
       3,
       {{2, 1}, {3, 0}, {4, 0}},
       0,
       0,
       "the slot becomes the default and elementInserted drops to 1; span 2..4 and the "
       "array's length 3 stay"},
      {"EraseInHash",
       S(0, 1) + S(100, 2) + S(100, 0),
       HASH,
       0,
       100,
       1,
       1,
       {{0, 1}, {100, 0}, {50, 0}, {U, 0}},
       1,
       0,
       "store at 100 converts (1 < 25.25); erasing removes the entry and drops the count, "
       "the span 0..100 stays and the map is kept"},
      {"FirstStoreFar",
       S(4000000000u, 3),
       VECT,
       4000000000u,
       4000000000u,
       1,
       1,
       {{4000000000u, 3}, {3999999999u, 0}, {0, 0}},
       0,
       0,
       "compress(i, all-ones, 0) returns at once; vectset makes the span i..i"},
      {"FirstStoreAtLargestIndex",
       S(T, 9),
       VECT,
       T,
       T,
       1,
       1,
       {{T, 9}, {U, 0}, {0, 0}},
       0,
       0,
       "the largest valid index is an ordinary first store; all-ones still reads the default"},
      {"SameValueTwiceVect",
       S(3, 7) + S(3, 7),
       VECT,
       3,
       3,
       1,
       1,
       {{3, 7}},
       0,
       0,
       "the second store replaces a non-default slot: counted once"},
      {"SameValueTwiceHash",
       S(0, 1) + S(50, 7) + S(50, 7),
       HASH,
       0,
       50,
       2,
       2,
       {{0, 1}, {50, 7}},
       1,
       0,
       "50 converts (1 < 12.75); the repeat sees 2, not above 19.125, and overwrites the "
       "entry without counting"},
      {"OverwriteNonDefault",
       S(3, 7) + S(3, -2),
       VECT,
       3,
       3,
       1,
       1,
       {{3, -2}},
       0,
       0,
       "a non-default replaced by another leaves elementInserted at 1"},
      {"NegativeValues",
       S(1, -1) + S(2, -1) + S(1, 0),
       VECT,
       1,
       2,
       1,
       2,
       {{1, 0}, {2, -1}},
       0,
       0,
       "-1 (the traversal's mark) is an ordinary value: only equality with 0 matters"},
      {"SetAllInHash",
       S(0, 1) + S(100, 1) + ALL(5),
       VECT,
       U,
       U,
       0,
       0,
       {{0, 5}, {100, 5}, {7, 5}, {T, 5}, {U, 5}},
       1,
       0,
       "setAll deletes the map and starts a new empty array; every index reads 5"},
      {"SetAllInVect",
       S(1, 3) + S(4, 3) + ALL(-1),
       VECT,
       U,
       U,
       0,
       0,
       {{1, -1}, {4, -1}, {0, -1}, {U, -1}},
       0,
       0,
       "setAll empties the array; every index reads -1"},
      {"OldDefaultBecomesAValue",
       ALL(4) + S(2, 0) + S(3, 4),
       VECT,
       2,
       2,
       1,
       1,
       {{1, 4}, {2, 0}, {3, 4}},
       0,
       0,
       "after setAll(4), 0 is an ordinary value and storing 4 erases (here: nothing)"},
      {"SetAllThenFirstStoreNotExamined",
       S(0, 1) + S(100, 1) + ALL(0) + S(500, 1),
       VECT,
       500,
       500,
       1,
       1,
       {{0, 0}, {100, 0}, {500, 1}},
       1,
       0,
       "setAll resets the bounds to all-ones, so the next store is a first store again"},
      // ---- representation switching ---------------------------------------------------
      {"Difference9StaysDense",
       S(0, 1) + S(9, 1),
       VECT,
       0,
       9,
       2,
       10,
       {{0, 1}, {9, 1}, {5, 0}},
       0,
       0,
       "max - min = 9 < 10: nothing is examined"},
      {"Difference10Converts",
       S(0, 1) + S(10, 1),
       HASH,
       0,
       10,
       2,
       2,
       {{0, 1}, {10, 1}, {5, 0}},
       1,
       0,
       "difference 10 is examined: 1 < 2.75 converts before the store, which lands in the map"},
      {"Difference10AtTopOfRange",
       S(T, 1) + S(T - 10, 1),
       HASH,
       T - 10,
       T,
       2,
       2,
       {{T, 1}, {T - 10, 1}, {T - 5, 0}, {U, 0}},
       1,
       0,
       "the same at the top of the index range: the walk of vecttohash reaches 4294967294"},
      {"Difference9AtTopOfRange",
       S(T, 1) + S(T - 9, 1),
       VECT,
       T - 9,
       T,
       2,
       10,
       {{T, 1}, {T - 9, 1}, {U, 0}},
       0,
       0,
       "9 below the top: not examined, the array grows down"},
      {"FirstStoreNeverExamined",
       S(3000000000u, 1),
       VECT,
       3000000000u,
       3000000000u,
       1,
       1,
       {{3000000000u, 1}},
       0,
       0,
       "max is all-ones on the first store"},
      {"FarStoreConvertsInsteadOfGrowing",
       SR(0, 5, 1) + S(1000, 1),
       HASH,
       0,
       1000,
       7,
       7,
       {{0, 1}, {5, 1}, {6, 0}, {999, 0}, {1000, 1}},
       1,
       0,
       "the check sees 0..1000 (limit 250.25) and 6 values: the map gets 7 entries"},
      {"FarStoreAcrossWholeRange",
       S(0, 1) + S(T, 1),
       HASH,
       0,
       T,
       2,
       2,
       {{0, 1}, {T, 1}, {1, 0}},
       1,
       0,
       "difference 4294967294 is unsigned; limit 1073741823.75 > 1: no 4-billion-slot array"},
      {"Hash37SeenStays",
       S(0, 1) + S(100, 1) + SR(1, 36, 1),
       HASH,
       0,
       100,
       38,
       38,
       {{36, 1}, {37, 0}, {100, 1}},
       1,
       0,
       "100 converts (1 < 25.25); the store of 36 sees 37, not above 37.875: 38 entries"},
      {"SwitchingTwice",
       S(0, 1) + S(100, 1) + SR(1, 37, 1),
       VECT,
       0,
       100,
       39,
       101,
       {{37, 1}, {38, 0}, {99, 0}, {100, 1}},
       1,
       1,
       "the store of 37 sees 38 > 37.875 and converts back: 0..100 with 38 values, then "
       "vectset stores the 39th"},
      {"AllDefaultArrayBeforeConversion",
       S(0, 5) + S(0, 0),
       VECT,
       0,
       0,
       0,
       1,
       {{0, 0}},
       0,
       0,
       "the array keeps one default slot: span 0..0, count 0"},
      {"AllDefaultArrayConverts",
       S(0, 5) + S(0, 0) + S(20, 7),
       HASH,
       20,
       20,
       1,
       1,
       {{0, 0}, {20, 7}},
       1,
       0,
       "0 < 5.25 converts, nothing is copied (bounds all-ones and 0), and the store sets both "
       "bounds to 20"},
      {"EmptyConversionBounds",
       S(0, 5) + S(0, 0) + V2H(),
       HASH,
       U,
       0,
       0,
       0,
       {{0, 0}},
       1,
       0,
       "vecttohash of an array without values: minIndex all-ones, maxIndex 0"},
      {"ErasingVectNeverConverts",
       SR(0, 10, 1) + SR(0, 9, 0),
       VECT,
       0,
       10,
       1,
       11,
       {{10, 1}, {0, 0}},
       0,
       0,
       "density 1 in 11 is below a quarter, but storing the default never checks"},
      {"ErasingHashNeverConverts",
       S(0, 1) + S(100, 1) + S(0, 0) + S(100, 0) + S(37, 0),
       HASH,
       0,
       100,
       0,
       0,
       {{0, 0}, {100, 0}},
       1,
       0,
       "an empty map stays a map with its span 0..100 until a non-default store or setAll"},
      {"DefaultStoreNeverChecksInHash",
       S(0, 1) + S(100, 1) + SR(1, 36, 1) + S(37, 0) + S(36, 0) + S(36, 1),
       HASH,
       0,
       100,
       38,
       38,
       {{36, 1}, {37, 0}},
       1,
       0,
       "the default stores are not checked; the last store sees 37 again: no conversion"},
      {"RebuiltArrayCoversRemainingEntries",
       S(0, 1) + S(100, 1) + S(0, 0) + S(100, 0) + SR(30, 68, 1),
       VECT,
       30,
       68,
       39,
       39,
       {{29, 0}, {30, 1}, {68, 1}, {69, 0}, {0, 0}, {100, 0}},
       1,
       1,
       "the map's span stays 0..100; the store of 68 sees 38 > 37.875, hashtovect covers only "
       "30..67 and vectset adds 68"},
      {"VectsetBelowArray",
       S(5, 1) + S(7, 1) + VS(2, 3),
       VECT,
       2,
       7,
       3,
       6,
       {{2, 3}, {3, 0}, {4, 0}, {5, 1}, {6, 0}, {7, 1}},
       0,
       0,
       "slots for 4, 3 and 2 are added at the front; 2 receives the value, the count rises"},
      {"SetBelowArray",
       S(5, 1) + S(7, 1) + S(2, 3),
       VECT,
       2,
       7,
       3,
       6,
       {{2, 3}, {4, 0}},
       0,
       0,
       "the same through set: compress(2, 7, 2) returns (difference 5)"},
      {"VectsetAboveArray",
       S(5, 1) + VS(9, 2),
       VECT,
       5,
       9,
       2,
       5,
       {{9, 2}, {8, 0}},
       0,
       0,
       "slots 6..9 are appended one by one"},
      {"VectsetReplaces",
       S(5, 1) + S(7, 1) + VS(7, 9),
       VECT,
       5,
       7,
       2,
       3,
       {{7, 9}},
       0,
       0,
       "a non-default slot is replaced: elementInserted stays 2"},
      // ---- thresholds and hysteresis -------------------------------------------------
      {"VectKeepsAtEquality",
       SR(0, 2, 1) + S(11, 1),
       VECT,
       0,
       11,
       4,
       12,
       {{11, 1}, {3, 0}},
       0,
       0,
       "0..11: limit 3; 3 values is not below it: equality keeps the array"},
      {"VectConvertsBelowLimit",
       SR(0, 1, 1) + S(11, 1),
       HASH,
       0,
       11,
       3,
       3,
       {{11, 1}, {2, 0}},
       1,
       0,
       "2 < 3 converts"},
      {"VectKeeps26In0To100",
       SR(0, 25, 1) + S(100, 1),
       VECT,
       0,
       100,
       27,
       101,
       {{25, 1}, {26, 0}, {100, 1}},
       0,
       0,
       "26 is not below 25.25: the array grows to 101 slots"},
      {"VectConverts25In0To100",
       SR(0, 24, 1) + S(100, 1),
       HASH,
       0,
       100,
       26,
       26,
       {{24, 1}, {25, 0}, {100, 1}},
       1,
       0,
       "25 < 25.25 converts"},
      {"HashKeepsAtEquality",
       S(0, 1) + S(15, 1) + SR(1, 5, 1),
       HASH,
       0,
       15,
       7,
       7,
       {{5, 1}, {6, 0}, {15, 1}},
       1,
       0,
       "0..15: limit 4, 1.5 x limit 6; the store of 5 sees 6, not above: equality keeps the map"},
      {"HashConvertsAboveLimit",
       S(0, 1) + S(15, 1) + SR(1, 6, 1),
       VECT,
       0,
       15,
       8,
       16,
       {{6, 1}, {7, 0}, {15, 1}},
       1,
       1,
       "the store of 6 sees 7 > 6 and converts back"},
      {"ConversionByOverwriteToVect",
       S(0, 1) + S(100, 1) + SR(1, 36, 1) + S(36, 2),
       VECT,
       0,
       100,
       38,
       101,
       {{36, 2}, {35, 1}},
       1,
       1,
       "overwriting an entry is checked as a store: 38 > 37.875 converts, vectset replaces"},
      {"ConversionByOverwriteToHash",
       SR(0, 10, 1) + SR(1, 9, 0) + S(0, 2),
       HASH,
       0,
       10,
       2,
       2,
       {{0, 2}, {10, 1}, {5, 0}},
       1,
       0,
       "two values in 0..10: 2 < 2.75 converts before 0 is overwritten in the map"},
      {"VecttohashNarrowsBounds",
       SR(0, 20, 1) + SR(0, 7, 0) + SR(13, 20, 0) + S(10, 3),
       HASH,
       8,
       12,
       5,
       5,
       {{10, 3}, {8, 1}, {12, 1}, {0, 0}, {20, 0}},
       1,
       0,
       "5 < 5.25 in 0..20 converts; the bounds then enclose exactly the copied 8..12"},
      {"HashSpanGrowsBelow",
       S(1000, 1) + S(2000, 1) + S(5, 1),
       HASH,
       5,
       2000,
       3,
       3,
       {{5, 1}, {1000, 1}, {2000, 1}},
       1,
       0,
       "the store of 5 sees 2, not above 1.5 x 499: the map's bounds widen to 5"},
      {"CompressUnsignedDifference",
       S(0, 1) + S(5, 1) + CMP(7, 6, 2),
       HASH,
       0,
       5,
       2,
       2,
       {{0, 1}, {5, 1}},
       1,
       0,
       "6 - 7 wraps to 4294967295 (not below 10), converted to double before + 1: limit "
       "1073741824 > 2 converts"},
      {"CompressEarlyReturns",
       S(0, 1) + S(5, 1) + CMP(0, U, 0) + CMP(0, 9, 0),
       VECT,
       0,
       5,
       2,
       6,
       {{5, 1}},
       0,
       0,
       "max all-ones, and a difference below 10, return before any decision"},
      {"NanRatioNeverConverts",
       RATIO(std::numeric_limits<double>::quiet_NaN()) + S(0, 1) + S(1000, 1),
       VECT,
       0,
       1000,
       2,
       1001,
       {{1000, 1}, {500, 0}},
       0,
       0,
       "a limitValue that is not a number compares false: the array grows instead"},
  };
  return table;
}

// Holds no state of its own: each row runs as a separate test with a new container, so rows cannot
// influence one another and their order is free.
class ContainerTable : public ::testing::TestWithParam<Row> {};

// Applies each step to the container and to a plain map that stands for the right answer, and
// compares the two after every step, so a failure points at the step that caused it. The row's own
// expectations describe only the final state and are checked after the loop.
TEST_P(ContainerTable, Case) {
  const Row &row = GetParam();
  // Adds the row's reason to the message of any assertion that fails below; the trace inside the
  // loop adds the step's index, counted from 0.
  SCOPED_TRACE(row.why);
  MutableContainer<int> c;
  std::map<unsigned int, int> model; // the non-default values
  int modelDefault = 0;
  unsigned int toHash = 0, toVect = 0;

  for (std::size_t k = 0; k < row.steps.size(); ++k) {
    const Step &s = row.steps[k];
    SCOPED_TRACE("after step " + std::to_string(k));
    // Conversions are detected by comparing the state around the step, so what is counted is the
    // net change of one step.
    const int before = Probe::state(c);
    switch (s.kind) {
    case Step::Set:
      c.set(s.i, s.v);
      // The model never holds a default, just as content() leaves defaults out, so the two maps
      // can be compared with plain equality. Storing the default therefore erases the index, and
      // does nothing if it was absent.
      if (s.v == modelDefault)
        model.erase(s.i);
      else
        model[s.i] = s.v;
      break;
    case Step::SetAll:
      c.setAll(s.v);
      model.clear();
      // Later Set steps are judged against the new default: after ALL(4), storing 0 adds an entry
      // to the model and storing 4 removes one.
      modelDefault = s.v;
      break;
    case Step::VectSet:
      // vectset works on the array, which a container in HASH does not have. A row that gets here
      // in the wrong state stops instead of running the operation.
      ASSERT_EQ(before, VECT);
      Probe::vectset(c, s.i, s.v);
      model[s.i] = s.v;
      break;
    case Step::VectToHash:
      // The model is left alone here and in the three cases below: converting, examining the
      // density or changing the ratio must not alter the content, and the comparison after the
      // switch proves it.
      Probe::vecttohash(c);
      break;
    case Step::HashToVect:
      Probe::hashtovect(c);
      break;
    case Step::Compress:
      Probe::compress(c, s.min, s.max, s.n);
      break;
    case Step::Ratio:
      Probe::ratio(c) = s.ratio;
      break;
    }
    const int after = Probe::state(c);
    // setAll also leads from HASH to VECT, but by discarding the map and not by converting it.
    // SetAllInHash therefore expects one conversion to the map and none back.
    if (s.kind != Step::SetAll) {
      // Each condition is a bool that adds 0 or 1 to its counter.
      toHash += before == VECT && after == HASH;
      toVect += before == HASH && after == VECT;
    }
    // These checks are fatal because further steps on a container that is already inconsistent
    // would only bury the first failure. The invariants come first, since their message names the
    // broken rule, while a content mismatch shows only its result.
    ASSERT_EQ(Probe::invariantFailure(c), "");
    // The flag must be down again whenever an operation has returned.
    ASSERT_FALSE(Probe::compressing(c));
    // content() walks the storage directly and derives each array index from minIndex, so slots
    // shifted by one show up here even if the count and the length are right.
    ASSERT_EQ(Probe::content(c), model);
  }

  EXPECT_EQ(Probe::state(c), row.state);
  EXPECT_EQ(Probe::minIndex(c), row.minIndex);
  EXPECT_EQ(Probe::maxIndex(c), row.maxIndex);
  EXPECT_EQ(Probe::elementInserted(c), row.elementInserted);
  // Catches an array or map of the wrong size that still reads correctly, for instance one that
  // kept unneeded default slots.
  EXPECT_EQ(Probe::storeSize(c), row.storeSize);
  EXPECT_EQ(toHash, row.toHash);
  EXPECT_EQ(toVect, row.toVect);
  EXPECT_EQ(Probe::defaultValue(c), modelDefault);
  // Goes through the public get, unlike the checks in the loop. The listed reads include indexes
  // that hold the default, lie outside the span or equal U, which the model has no entries for.
  for (const auto &read : row.reads)
    EXPECT_EQ(c.get(read.first), read.second) << "get(" << read.first << ")";
  // Covers each stored value, so a row needs to list only the reads that are interesting.
  for (const auto &entry : model)
    EXPECT_EQ(c.get(entry.first), entry.second) << "get(" << entry.first << ")";
}

// ValuesIn copies the rows into the suite. The lambda replaces the numeric suffix with the row's
// name, so a case can be selected as Rows/ContainerTable.Case/Fresh.
INSTANTIATE_TEST_SUITE_P(Rows, ContainerTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row> &info) {
                           return std::string(info.param.name);
                         });

// Case 8: hashtovect gives the same array whatever order the map yields its entries in.
TEST(ContainerHashToVect, ResultIndependentOfIterationOrder) {
  std::vector<std::pair<unsigned int, int>> entries;
  // 37 and 600 share no factor, so the first 600 values of k give different remainders and 60 of
  // them cannot collide. The keys come out unsorted: k = 16 gives 1592 and k = 17 gives 1029. The
  // values run from 1 to 5 and so never equal the default 0.
  for (unsigned int k = 0; k < 60; ++k)
    entries.emplace_back(1000 + (k * 37u) % 600, int(k % 5) + 1); // 60 distinct in 1000..1599
  std::map<unsigned int, int> expected(entries.begin(), entries.end());
  // The ordered map yields the smallest and largest key at its ends, here 1000 and 1592, which are
  // the bounds the rebuilt array must have.
  const unsigned int lo = expected.begin()->first, hi = expected.rbegin()->first;

  std::vector<std::deque<int>> arrays;
  std::vector<std::vector<unsigned int>> orders;
  for (int order = 0; order < 3; ++order) {
    // Varies both the insertion order and the bucket count, since an unordered map's iteration
    // order can depend on each. rehash treats the number as a minimum: 1 and 7 are too few for 60
    // entries at the default load factor and are raised.
    for (std::size_t buckets : {1u, 7u, 64u, 4096u}) {
      MutableContainer<int> c;
      c.set(0, 1);
      c.set(100000, 1); // converts: a map with span 0..100000
      c.set(0, 0);
      c.set(100000, 0); // empty map, span still 0..100000, wider than the entries below
      // Fatal because the lines below use the map pointer, which is null while the container is in
      // VECT.
      ASSERT_EQ(Probe::state(c), HASH);
      auto *map = Probe::hData(c);
      // A fresh copy for each run, so that reversing or sorting does not carry over into the next.
      // Order 0 keeps the generated sequence.
      auto list = entries;
      if (order == 1)
        std::reverse(list.begin(), list.end());
      if (order == 2)
        std::sort(list.begin(), list.end());
      for (const auto &e : list)
        map->emplace(e.first, e.second);
      map->rehash(buckets);
      // The entries went straight into the map and bypassed set, so the count is still 0 from the
      // erasures and has to be brought to 60 by hand. The bounds need no repair, because 0..100000
      // already encloses every key.
      Probe::elementInserted(c) = static_cast<unsigned int>(map->size());
      std::vector<unsigned int> visit;
      // The visiting order has to be recorded now, as the conversion below removes the map.
      for (const auto &e : *map)
        visit.push_back(e.first);
      orders.push_back(visit);

      // Called directly, because a store would not trigger it: 60 values are far below 1.5 times
      // the limit of 25000.25 for the span 0..100000.
      Probe::hashtovect(c);
      ASSERT_EQ(Probe::invariantFailure(c), "");
      EXPECT_EQ(Probe::state(c), VECT);
      EXPECT_EQ(Probe::hData(c), nullptr);
      // The bounds must shrink from 0..100000 to the entries actually present; otherwise the array
      // would have 100001 slots instead of 593.
      EXPECT_EQ(Probe::minIndex(c), lo);
      EXPECT_EQ(Probe::maxIndex(c), hi);
      EXPECT_EQ(Probe::elementInserted(c), expected.size());
      EXPECT_EQ(Probe::content(c), expected);
      // Copies the array, since the container and its storage end with this iteration.
      arrays.push_back(*Probe::vData(c));
    }
  }
  // Deque equality compares the length and every slot, so the default slots in the gaps must agree
  // too, not just the 60 values.
  for (const auto &a : arrays)
    EXPECT_EQ(a, arrays.front());
  // The maps really were walked in different orders.
  std::size_t distinct = 0;
  // Without this check the test could pass while proving nothing: if all the maps were walked in
  // the same order, equal arrays would say nothing about independence from it.
  for (const auto &o : orders)
    distinct += o != orders.front();
  EXPECT_GT(distinct, 0u);
}

// Case 8, second half, and the skipping of default entries (which a map that keeps its
// invariant never holds): hashtovect copies only entries that differ from the default.
TEST(ContainerHashToVect, SkipsDefaultEntries) {
  // The two stores convert, as 1 is below the limit 12.75 for 0..50, and leave a map with two real
  // entries.
  MutableContainer<int> c;
  c.set(0, 1);
  c.set(50, 1);
  ASSERT_EQ(Probe::state(c), HASH);
  Probe::hData(c)->emplace(60, 0); // a default entry, which the map must never hold
  // The two defaults test different things: 60 lies beyond the last real entry and would widen the
  // array if it were copied, while 20 lies inside the span and would wrongly raise the count.
  Probe::hData(c)->emplace(20, 0);
  // Widens the bounds so that they enclose the planted key 60. The result must still end at 50,
  // which shows that the bounds come from the copied entries.
  Probe::maxIndex(c) = 60;
  Probe::hashtovect(c);
  ASSERT_EQ(Probe::invariantFailure(c), "");
  EXPECT_EQ(Probe::minIndex(c), 0u);
  EXPECT_EQ(Probe::maxIndex(c), 50u);
  EXPECT_EQ(Probe::elementInserted(c), 2u);
}

// setAll in VECT keeps the array object; in HASH it deletes the map and makes a new array.
TEST(ContainerSetAll, ArrayObjects) {
  MutableContainer<int> c;
  // Saves the address itself, not a reference to the container's field, so it can be compared
  // after setAll.
  auto *array = Probe::vData(c);
  c.set(1, 1);
  c.set(3, 1);
  c.setAll(2);
  EXPECT_EQ(Probe::vData(c), array);
  EXPECT_TRUE(array->empty());
  // Repeats the call on an array that is already empty, which must also keep the object.
  c.setAll(2);
  EXPECT_EQ(Probe::vData(c), array);
  // The default is 2 by now, so 1 is an ordinary value. The store at 100 sees one value against a
  // limit of 25.25 and converts.
  c.set(0, 1);
  c.set(100, 1);
  ASSERT_EQ(Probe::state(c), HASH);
  EXPECT_EQ(Probe::vData(c), nullptr);
  c.setAll(0);
  EXPECT_EQ(Probe::state(c), VECT);
  EXPECT_EQ(Probe::hData(c), nullptr);
  // Fatal because the next line dereferences the pointer. The address is not compared with the
  // saved one, as a new array may happen to be allocated at the old place.
  ASSERT_NE(Probe::vData(c), nullptr);
  EXPECT_TRUE(Probe::vData(c)->empty());
  EXPECT_EQ(Probe::invariantFailure(c), "");
}

// Construction, and vecttohash sizes its map for the values to copy.
TEST(ContainerConstruction, Fields) {
  MutableContainer<int> c;
  EXPECT_EQ(Probe::state(c), VECT);
  ASSERT_NE(Probe::vData(c), nullptr);
  EXPECT_TRUE(Probe::vData(c)->empty());
  EXPECT_EQ(Probe::hData(c), nullptr);
  EXPECT_EQ(Probe::minIndex(c), U);
  EXPECT_EQ(Probe::maxIndex(c), U);
  EXPECT_EQ(Probe::defaultValue(c), 0);
  EXPECT_EQ(Probe::elementInserted(c), 0u);
  // Exact comparison is fine here, because 0.25 has an exact binary representation.
  EXPECT_EQ(Probe::ratio(c), 0.25);
  EXPECT_FALSE(Probe::compressing(c));

  // A second element type shows that the initial default is the type's own zero value and is not
  // tied to int.
  MutableContainer<double> d;
  EXPECT_EQ(Probe::defaultValue(d), 0.0);
  EXPECT_EQ(d.get(0), 0.0);
}

// Erasing every even index leaves 100 values among 200 slots, so the map's size must follow the
// values to copy and the bounds must follow the odd indexes.
TEST(ContainerVectToHash, MapSizedForTheCopy) {
  MutableContainer<int> c;
  for (unsigned int i = 0; i < 200; ++i)
    c.set(i, 1);
  for (unsigned int i = 0; i < 200; i += 2)
    c.set(i, 0); // 100 values left in 0..199
  // Called directly because the array is too dense to convert by itself: 100 values are well above
  // the limit of 50 for 0..199.
  Probe::vecttohash(c);
  ASSERT_EQ(Probe::state(c), HASH);
  EXPECT_GE(Probe::hData(c)->bucket_count(), 100u);
  EXPECT_EQ(Probe::elementInserted(c), 100u);
  // Index 0 was erased and 199 was not, so only the lower bound moves.
  EXPECT_EQ(Probe::minIndex(c), 1u);
  EXPECT_EQ(Probe::maxIndex(c), 199u);
  EXPECT_EQ(Probe::invariantFailure(c), "");
}

} // namespace
