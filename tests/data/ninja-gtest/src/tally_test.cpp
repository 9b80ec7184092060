// Tests of tally.
#include "tally.h"

#include <gtest/gtest.h>

TEST(Tally, Sums) {
  EXPECT_EQ(tally({1, 2, 3}), 6);
}
