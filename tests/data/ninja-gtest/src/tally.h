// tally: the sum of a list of numbers.
#pragma once
#include <vector>

int tally(const std::vector<int> &numbers);
