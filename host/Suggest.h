// "Did you mean ...?": the known name closest to a mistyped one.
#ifndef QUARN_HOST_SUGGEST_H
#define QUARN_HOST_SUGGEST_H

#include <string>
#include <vector>

namespace qrun {

/// The candidate within a small edit distance of typed (a letter added, dropped, changed,
/// or two neighbours swapped, each counting one; case ignored): the nearest, the first of
/// equals. Empty when none is near enough to be a slip of the keyboard.
std::string closestName(const std::string &typed, const std::vector<std::string> &candidates);

} // namespace qrun

#endif // QUARN_HOST_SUGGEST_H
