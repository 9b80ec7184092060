// Convert: reading a networkx adjacency on several threads, while the caller holds the GIL.
#include "Convert.h"

#include <algorithm>
#include <climits>

namespace qrun::python {

bool textKeyedValues(PyObject *attributes, PyObject *const keys[2], PyObject *found[2]) {
  // networkx's attribute dicts hold a few names; a large one is read the general way.
  if (!PyDict_CheckExact(attributes) || PyDict_GET_SIZE(attributes) > 8)
    return false;
  found[0] = found[1] = nullptr;
  Py_ssize_t position = 0;
  PyObject *key, *value;
  while (PyDict_Next(attributes, &position, &key, &value)) {
    if (key == keys[0] || key == keys[1]) {
      found[key == keys[0] ? 0 : 1] = value;
      continue;
    }
    if (!PyUnicode_CheckExact(key))
      return false;
    // Text made at run time is not interned: the same name may be another object.
    for (int k = 0; k < 2; ++k)
      if (keys[k] != nullptr && PyUnicode_GET_LENGTH(key) == PyUnicode_GET_LENGTH(keys[k]) &&
          PyUnicode_Compare(key, keys[k]) == 0)
        found[k] = value;
  }
  return true;
}

bool firstSeenNumbers(const std::int64_t *sources, const std::int64_t *targets, std::size_t rows,
                      std::int64_t *codes, std::vector<std::int64_t> &uniques) {
  if (rows == 0)
    return false;
  std::int64_t low = sources[0], high = sources[0];
  for (const std::int64_t *ends : {sources, targets})
    for (std::size_t r = 0; r < rows; ++r) {
      low = std::min(low, ends[r]);
      high = std::max(high, ends[r]);
    }
  // The span as unsigned, which holds any difference of two int64.
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  if (span >= 4 * static_cast<std::uint64_t>(rows) + 1024)
    return false;
  constexpr std::uint32_t unseen = UINT32_MAX; // 2 * rows codes at most, below it
  std::vector<std::uint32_t> code(span + 1, unseen);
  uniques.clear();
  for (std::size_t r = 0; r < rows; ++r)
    for (int end = 0; end < 2; ++end) {
      const std::int64_t value = (end == 0 ? sources : targets)[r];
      std::uint32_t &slot =
          code[static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(low)];
      if (slot == unseen) {
        slot = static_cast<std::uint32_t>(uniques.size());
        uniques.push_back(value);
      }
      codes[2 * r + static_cast<std::size_t>(end)] = slot;
    }
  return true;
}

} // namespace qrun::python
