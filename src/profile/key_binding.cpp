/*
 * Converts a button index to its control name (the prefix followed by the decimal index) and back.
 * Names with another prefix, no digits, a non-digit or more than four digits give -1.
 */
#include "profile/key_binding.h"

#include <cstring>

namespace pelmora::profile {

std::string ButtonName(int button) { return kButtonPrefix + std::to_string(button); }

int ButtonNumber(const std::string& name) {
  const size_t prefix = std::strlen(kButtonPrefix);
  // Allowing at most four digits keeps n at or below 9999, so the loop cannot overflow.
  if (name.size() <= prefix || name.size() > prefix + 4 || name.compare(0, prefix, kButtonPrefix) != 0)
    return -1;
  int n = 0;
  for (size_t i = prefix; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace pelmora::profile
