// The state warning: a state forced outside
// VECT and HASH through the probe makes get, set, setAll, compress and the destructor each
// send exactly one message through qWarning(), of type QtWarningMsg, whose text is the
// operation's signature text, one space, "unexpected state value (serious bug)", one space.
// get on an empty container looks at no state and warns about nothing.
//
// Every test puts a legal state back before the container is destroyed, except the
// destructor's own, which frees the array itself (the destructor frees nothing then).
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContainerProbe.h"

namespace {

using qrn::MutableContainer;
using qrn::test::MessageCapture;
using qrn::test::QtMessage;
using Probe = qrn::MutableContainerProbe;

const std::string kPhrase = "unexpected state value (serious bug)";
const std::string kGetInt =
    "typename qrn::StoredType<TYPE>::ReturnedConstValue qrn::MutableContainer<TYPE>::get(unsigned "
    "int) const [with TYPE = int, typename qrn::StoredType<TYPE>::ReturnedConstValue = int]";
const std::string kGetDouble =
    "typename qrn::StoredType<TYPE>::ReturnedConstValue qrn::MutableContainer<TYPE>::get(unsigned "
    "int) const [with TYPE = double, typename qrn::StoredType<TYPE>::ReturnedConstValue = double]";
const std::string kSetInt =
    "void qrn::MutableContainer<TYPE>::set(unsigned int, const TYPE&) [with TYPE = int]";
const std::string kSetAllInt =
    "void qrn::MutableContainer<TYPE>::setAll(const TYPE&) [with TYPE = int]";
const std::string kDestructorInt =
    "qrn::MutableContainer<TYPE>::~MutableContainer() [with TYPE = int]";
const std::string kCompressInt =
    "void qrn::MutableContainer<TYPE>::compress(unsigned int, unsigned "
    "int, unsigned int) [with TYPE = int]";

/// The exact delivered text: signature, space, phrase, space (the trailing space included).
std::string warning(const std::string &signature) {
  return signature + " " + kPhrase + " ";
}

/// Each message must be a warning with exactly the expected text, in that order.
void expectWarnings(const std::vector<QtMessage> &got, const std::vector<std::string> &signatures) {
  ASSERT_EQ(got.size(), signatures.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].type, QtWarningMsg) << "message " << k;
    EXPECT_EQ(got[k].text, warning(signatures[k])) << "message " << k;
  }
}

constexpr int kBadStates[] = {2, 3, 7, -1, 255, 0x40000000};

// A VECT container with values at 0..5, forced into an impossible state.
TEST(ContainerWarning, GetInt) {
  for (int bad : kBadStates) {
    SCOPED_TRACE("state " + std::to_string(bad));
    MutableContainer<int> c;
    for (unsigned int i = 0; i <= 5; ++i)
      c.set(i, 4);
    MessageCapture capture;
    Probe::setState(c, bad);
    EXPECT_EQ(c.get(3), 0); // the default, not the slot's 4
    expectWarnings(capture.take(), {kGetInt});
    EXPECT_EQ(c.get(100), 0);
    expectWarnings(capture.take(), {kGetInt});
    Probe::setState(c, Probe::VECT);
    EXPECT_EQ(c.get(3), 4);
    expectWarnings(capture.take(), {});
  }
}

TEST(ContainerWarning, GetDouble) {
  MutableContainer<double> c;
  c.setAll(1.5);
  c.set(7, 2.5);
  MessageCapture capture;
  Probe::setState(c, 2);
  EXPECT_EQ(c.get(7), 1.5);
  expectWarnings(capture.take(), {kGetDouble});
  Probe::setState(c, Probe::VECT);
  EXPECT_EQ(c.get(7), 2.5);
  expectWarnings(capture.take(), {});
}

TEST(ContainerWarning, GetFromHashStateInt) {
  MutableContainer<int> c;
  c.set(0, 1);
  c.set(100, 1);
  ASSERT_EQ(Probe::state(c), Probe::HASH);
  MessageCapture capture;
  Probe::setState(c, 5);
  EXPECT_EQ(c.get(100), 0);
  expectWarnings(capture.take(), {kGetInt});
  Probe::setState(c, Probe::HASH);
}

// The empty test comes first: an empty container answers without a look at its state.
TEST(ContainerWarning, NoneFromGetOnEmpty) {
  MessageCapture capture;
  {
    MutableContainer<int> c;
    Probe::setState(c, 2);
    EXPECT_EQ(c.get(0), 0);
    EXPECT_EQ(c.get(12345), 0);
    EXPECT_EQ(c.get(UINT_MAX), 0);
    Probe::setState(c, Probe::VECT);
  }
  {
    MutableContainer<double> d;
    d.setAll(-3.0);
    Probe::setState(d, 9);
    EXPECT_EQ(d.get(1), -3.0);
    Probe::setState(d, Probe::VECT);
  }
  {
    // A container emptied again by setAll is empty too.
    MutableContainer<int> c;
    c.set(0, 1);
    c.set(100, 1);
    c.setAll(6);
    Probe::setState(c, 3);
    EXPECT_EQ(c.get(100), 6);
    Probe::setState(c, Probe::VECT);
  }
  expectWarnings(capture.take(), {});
}

// set: a default store warns once with set's text (compress is never called for it); a
// non-default store within a range below 10 warns once with set's text (compress returns
// early), and one that passes both early returns warns with compress's text and then with
// set's. Nothing is stored, nothing converts, but the bounds still widen.
TEST(ContainerWarning, SetInt) {
  MutableContainer<int> c;
  c.set(5, 1);
  c.set(7, 1);
  auto *array = Probe::vData(c);
  MessageCapture capture;
  Probe::setState(c, 2);

  c.set(6, 0); // default store
  expectWarnings(capture.take(), {kSetInt});
  c.set(5, 0); // default store over a value: still nothing erased
  expectWarnings(capture.take(), {kSetInt});
  EXPECT_EQ(Probe::elementInserted(c), 2u);

  c.set(9, 3); // range 5..9: compress returns before its switch
  expectWarnings(capture.take(), {kSetInt});
  EXPECT_EQ(Probe::minIndex(c), 5u);
  EXPECT_EQ(Probe::maxIndex(c), 9u);

  c.set(40, 3); // range 5..40 is examined: compress warns, then set
  expectWarnings(capture.take(), {kCompressInt, kSetInt});
  EXPECT_EQ(Probe::maxIndex(c), 40u);
  c.set(1, 3);
  expectWarnings(capture.take(), {kCompressInt, kSetInt});
  EXPECT_EQ(Probe::minIndex(c), 1u);

  // Nothing was stored and nothing converted.
  EXPECT_EQ(Probe::state(c), 2);
  EXPECT_EQ(Probe::vData(c), array);
  EXPECT_EQ(Probe::hData(c), nullptr);
  EXPECT_EQ(array->size(), 3u);
  EXPECT_EQ(Probe::elementInserted(c), 2u);
  EXPECT_FALSE(Probe::compressing(c));

  // Back to a legal state with bounds that match the array again.
  Probe::setState(c, Probe::VECT);
  Probe::minIndex(c) = 5;
  Probe::maxIndex(c) = 7;
  EXPECT_EQ(Probe::invariantFailure(c), "");
  EXPECT_EQ(c.get(5), 1);
  EXPECT_EQ(c.get(7), 1);
  expectWarnings(capture.take(), {});
}

// The first store into an empty container in an impossible state: max is all-ones, so
// compress is silent; set warns, and its bound update takes max(all-ones, i), so maxIndex
// stays all-ones (the container still reads as empty) while minIndex becomes i.
TEST(ContainerWarning, SetIntOnEmpty) {
  MutableContainer<int> c;
  MessageCapture capture;
  Probe::setState(c, 2);
  c.set(1000, 5);
  expectWarnings(capture.take(), {kSetInt});
  EXPECT_EQ(Probe::minIndex(c), 1000u);
  EXPECT_EQ(Probe::maxIndex(c), UINT_MAX);
  EXPECT_TRUE(Probe::vData(c)->empty());
  EXPECT_EQ(c.get(1000), 0); // still empty: no look at the state, no warning
  expectWarnings(capture.take(), {});
  Probe::setState(c, Probe::VECT);
  Probe::minIndex(c) = UINT_MAX;
  EXPECT_EQ(Probe::invariantFailure(c), "");
}

// setAll warns, touches neither representation, and then does its common part: the state
// becomes VECT (with the same array object, its content untouched) and the bounds empty.
TEST(ContainerWarning, SetAllInt) {
  MutableContainer<int> c;
  c.set(2, 8);
  c.set(3, 9);
  auto *array = Probe::vData(c);
  MessageCapture capture;
  Probe::setState(c, 2);
  c.setAll(4);
  expectWarnings(capture.take(), {kSetAllInt});
  EXPECT_EQ(Probe::state(c), Probe::VECT);
  EXPECT_EQ(Probe::vData(c), array);
  EXPECT_EQ(array->size(), 2u); // not emptied
  EXPECT_EQ(Probe::hData(c), nullptr);
  EXPECT_EQ(Probe::minIndex(c), UINT_MAX);
  EXPECT_EQ(Probe::maxIndex(c), UINT_MAX);
  EXPECT_EQ(Probe::elementInserted(c), 0u);
  EXPECT_EQ(Probe::defaultValue(c), 4);
  EXPECT_EQ(c.get(2), 4);
  array->clear(); // make the array agree with the empty bounds again
  EXPECT_EQ(Probe::invariantFailure(c), "");
  expectWarnings(capture.take(), {});
}

// compress itself: the warning comes only past both early returns, and nothing converts.
TEST(ContainerWarning, CompressInt) {
  MutableContainer<int> c;
  c.set(0, 1);
  c.set(5, 1);
  MessageCapture capture;
  Probe::setState(c, 2);
  Probe::compress(c, 0, UINT_MAX, 0); // max all-ones
  Probe::compress(c, 0, 9, 0);        // difference 9
  Probe::compress(c, 100, 109, 0);
  expectWarnings(capture.take(), {});
  Probe::compress(c, 0, 10, 0); // difference 10: examined
  expectWarnings(capture.take(), {kCompressInt});
  Probe::compress(c, 0, 1000000, 1000000); // would convert either way in a legal state
  expectWarnings(capture.take(), {kCompressInt});
  Probe::compress(c, 7, 6, 0); // unsigned difference 4294967295
  expectWarnings(capture.take(), {kCompressInt});
  EXPECT_EQ(Probe::state(c), 2);
  EXPECT_NE(Probe::vData(c), nullptr);
  EXPECT_EQ(Probe::hData(c), nullptr);
  Probe::setState(c, Probe::VECT);
  EXPECT_EQ(Probe::invariantFailure(c), "");
}

// The destructor warns and frees nothing; the test frees the array it leaves behind.
TEST(ContainerWarning, DestructorInt) {
  for (bool fromHash : {false, true}) {
    SCOPED_TRACE(fromHash ? "forced from HASH" : "forced from VECT");
    auto *c = new MutableContainer<int>();
    c->set(0, 1);
    c->set(fromHash ? 100 : 5, 1);
    ASSERT_EQ(Probe::state(*c), fromHash ? Probe::HASH : Probe::VECT);
    auto *array = Probe::vData(*c);
    auto *map = Probe::hData(*c);
    MessageCapture capture;
    Probe::setState(*c, 2);
    delete c;
    expectWarnings(capture.take(), {kDestructorInt});
    delete array; // what the destructor left (one of the two is null)
    delete map;
  }
}

// The operations nothing in the system calls branch on the state too, and report it in the
// same form: get(i, bool&) (and hasNonDefaultValue through it) with its own signature text,
// findAll with findAllValues's; operator[] and add go through get (and set).
const std::string kGetFlagInt =
    "typename qrn::StoredType<TYPE>::ReturnedValue qrn::MutableContainer<TYPE>::get(unsigned int, "
    "bool&) const [with TYPE = int, typename qrn::StoredType<TYPE>::ReturnedValue = int]";
const std::string kFindAllValuesInt = "qrn::MutableContainer<TYPE>::IteratorValue* "
                                      "qrn::MutableContainer<TYPE>::findAllValues(const TYPE&, "
                                      "bool) const [with TYPE = int]";

TEST(ContainerWarning, UnusedOperationsInt) {
  MutableContainer<int> c;
  c.set(1, 3);
  c.set(2, 4);
  MessageCapture capture;
  Probe::setState(c, 2);
  bool flag = true;
  EXPECT_EQ(c.get(1, flag), 0);
  EXPECT_FALSE(flag);
  expectWarnings(capture.take(), {kGetFlagInt});
  EXPECT_FALSE(c.hasNonDefaultValue(1));
  expectWarnings(capture.take(), {kGetFlagInt});
  EXPECT_EQ(c.findAll(3), nullptr);
  expectWarnings(capture.take(), {kFindAllValuesInt});
  EXPECT_EQ(c.findAll(3, false), nullptr); // unbounded: null before any look at the state
  expectWarnings(capture.take(), {});
  EXPECT_EQ(Probe::at(c, 1), 0);
  expectWarnings(capture.take(), {kGetInt});
  c.add(2, 1); // get, then set with a range below 10
  expectWarnings(capture.take(), {kGetInt, kSetInt});
  Probe::setState(c, Probe::VECT);
  EXPECT_EQ(c.get(2), 4);
  EXPECT_EQ(Probe::invariantFailure(c), "");
  expectWarnings(capture.take(), {});
}

// The legal states never warn, whatever the operation.
TEST(ContainerWarning, NoneInLegalStates) {
  MessageCapture capture;
  {
    MutableContainer<int> c;
    c.set(0, 1);
    c.get(0);
    c.set(100, 1); // to HASH
    c.get(100);
    c.set(100, 0);
    for (unsigned int i = 1; i < 60; ++i)
      c.set(i, 2); // back to VECT
    c.get(3);
    c.setAll(1);
    c.set(0, 1);
  }
  expectWarnings(capture.take(), {});
}

} // namespace
