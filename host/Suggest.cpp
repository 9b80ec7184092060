// "Did you mean ...?": the known name closest to a mistyped one.
#include "Suggest.h"

#include <algorithm>

namespace qrun {

namespace {

char folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The optimal string alignment distance: Levenshtein's, with a swap of neighbours as one
/// edit (--dsit is one edit from --dist, not two).
std::size_t editDistance(const std::string &a, const std::string &b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) &&
          folded(a[i - 2]) == folded(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

} // namespace

std::string closestName(const std::string &typed, const std::vector<std::string> &candidates) {
  // Typed names are short; a long one (a path pasted by mistake) is near nothing.
  if (typed.empty() || typed.size() > 64)
    return "";
  // One edit in a short name, two from five letters on, three from nine: more would
  // suggest names that merely share some letters.
  const std::size_t allowed = typed.size() < 5 ? 1 : typed.size() < 9 ? 2 : 3;
  std::string best;
  std::size_t bestDistance = allowed + 1;
  for (const std::string &candidate : candidates) {
    // Each letter of difference in length is an edit: most candidates need no table.
    const std::size_t apart = candidate.size() > typed.size() ? candidate.size() - typed.size()
                                                              : typed.size() - candidate.size();
    if (apart >= bestDistance)
      continue;
    const std::size_t distance = editDistance(typed, candidate);
    if (distance < bestDistance && distance < std::max(typed.size(), candidate.size())) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

} // namespace qrun
