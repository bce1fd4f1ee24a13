/*
 * Picks the lowest free numeric suffix for a name. It collects -1 for an exact match and the value
 * of every all-digit suffix among names that begin with the candidate. It then walks the sorted
 * values upward from -1 to find the first gap.
 */
#include "macro/unique_name.h"

#include <algorithm>

namespace pelmora::macro {

std::u16string UniqueName(const std::u16string& candidate, const std::vector<std::u16string>& existing) {
  std::vector<long long> taken;
  for (const std::u16string& name : existing) {
    if (name.compare(0, candidate.size(), candidate) != 0 || name.size() < candidate.size()) continue;
    std::u16string_view rest(name);
    rest.remove_prefix(candidate.size());
    if (rest.empty()) {
      taken.push_back(-1);
      continue;
    }
    // Longer suffixes cannot be the next free number of any real list.
    if (rest.size() > 12) continue;
    if (!std::all_of(rest.begin(), rest.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) continue;
    long long value = 0;
    for (char16_t c : rest) value = value * 10 + (c - u'0');
    taken.push_back(value);
  }
  if (taken.empty()) return candidate;
  std::sort(taken.begin(), taken.end());
  // Example: "A", "A0", "A2" give -1, 0, 2, so k goes -1, 0, 1 and "A1" is returned. Duplicate
  // values are harmless because a repeat no longer equals k. "A01" counts as 1.
  long long k = -1;
  for (long long v : taken) {
    if (v == k) ++k;
  }
  if (k == -1) return candidate;
  std::u16string result = candidate;
  for (char c : std::to_string(k)) result += static_cast<char16_t>(c);
  return result;
}

}  // namespace pelmora::macro
