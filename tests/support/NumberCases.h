// Test support: the table of the system's number syntax, which every part that reads a
// number (DoubleProperty, the readers, the options) is held to.
#ifndef QUARN_TESTS_NUMBERCASES_H
#define QUARN_TESTS_NUMBERCASES_H

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace qrn::test {

struct NumberCase {
  const char *text;
  bool valid;
  double value = 0; ///< when valid; NaN for the NaN spellings
};

inline std::ostream &operator<<(std::ostream &out, const NumberCase &c) {
  return out << '"' << c.text << '"';
}

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

inline const NumberCase numberCases[] = {
    {"1.5", true, 1.5},   {"-2", true, -2},
    {"+3", true, 3},      {"1e3", true, 1000},
    {".5", true, 0.5},    {"5.", true, 5},
    {" \t7 \t", true, 7}, {"\r\n8\r\n", true, 8}, // blanks are the same on both sides
    {"nan", true, NaN},   {"NaN", true, NaN},
    {"inf", true, Inf},   {"-Infinity", true, -Inf},
    {"1e400", true, Inf}, {"-1e400", true, -Inf},
    {"1e-400", true, 0},  {"", false},
    {" \t\r\n", false},   {"+", false},
    {"+-1", false},       {"--1", false},
    {"1,5", false},       {"1 2", false},
    {"0x10", false},      {"1e", false},
    {"one", false},       {"\v1", false},
};

/// Whether got is what the case reads as (NaN equal to NaN).
inline bool sameNumber(double got, double expected) {
  return std::isnan(expected) ? std::isnan(got) : got == expected;
}

} // namespace qrn::test

#endif // QUARN_TESTS_NUMBERCASES_H
