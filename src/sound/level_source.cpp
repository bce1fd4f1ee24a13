/*
 * Replays a fixed list of peaks and turns a levels text into such a list. ParseLevels reads the
 * text line by line and stops at the first bad line, with an error naming its number. It replaces
 * the caller's peaks only when every line has parsed.
 */
#include "sound/level_source.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace pelmora::sound {

float FeedLevelSource::TakePeak() {
  // Past the end every call answers 0, silence, and next_ stops growing.
  if (next_ >= peaks_.size()) return 0.0f;
  return peaks_[next_++];
}

namespace {

std::string Trim(const std::string& s) {
  const char* space = " \t\r\f\v";
  size_t begin = s.find_first_not_of(space);
  if (begin == std::string::npos) return {};
  size_t end = s.find_last_not_of(space);
  return s.substr(begin, end - begin + 1);
}

}  // namespace

bool ParseLevels(const std::string& text, std::vector<float>& peaks, std::string& error) {
  std::vector<float> out;
  size_t start = 0;
  int lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++lineNumber;
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // An embedded NUL would cut short the C string that strtod sees, so such a line is rejected
    // outright.
    if (line.find('\0') != std::string::npos) {
      error = "line " + std::to_string(lineNumber) + ": not a level";
      return false;
    }
    char* rest = nullptr;
    errno = 0;
    double level = std::strtod(line.c_str(), &rest);
    // Rejects lines with no digits, with trailing text, with overflow or underflow, and inf or
    // nan: "50%" stops at '%' and fails.
    if (rest == line.c_str() || *rest != '\0' || errno == ERANGE || !std::isfinite(level)) {
      error = "line " + std::to_string(lineNumber) + ": '" + line.substr(0, 40) + "' is not a number";
      return false;
    }
    if (level < 0.0 || level > 100.0) {
      error = "line " + std::to_string(lineNumber) + ": level " + line.substr(0, 40) + " is outside 0-100";
      return false;
    }
    // Example: 37.5 becomes the peak 0.375.
    out.push_back(static_cast<float>(level / 100.0));
  }
  peaks = std::move(out);
  return true;
}

}  // namespace pelmora::sound
