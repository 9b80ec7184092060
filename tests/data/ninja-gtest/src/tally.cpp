// tally: the sum of a list of numbers.
#include "tally.h"

int tally(const std::vector<int> &numbers) {
  int sum = 0;
  for (int n : numbers)
    sum += n;
  return sum;
}
