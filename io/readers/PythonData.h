// PythonData: the data column networkx's write_edgelist writes, a Python dict literal.
#ifndef QUARN_RUN_PYTHONDATA_H
#define QUARN_RUN_PYTHONDATA_H

#include <string>
#include <string_view>
#include <vector>

namespace qrun {
namespace detail {

/// One entry of the dict: a number, or a string (decoded to UTF-8).
struct PythonValue {
  std::string key;
  bool isNumber = false;
  double number = 0;
  std::string text;
};

/// Reads text, the repr() of a dict of str keys and number or str values
/// (`{'weight': 3.0, 'label': "a'b"}`; a NumPy scalar `np.float64(3.0)` is a number) into
/// values, in order. False with why set for anything else: other values (True, None,
/// lists), a repeated key, text after the closing brace.
bool parsePythonDict(std::string_view text, std::vector<PythonValue> &values, std::string &why);

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_PYTHONDATA_H
