/*
 * Parses skin attribute strings into booleans, integers, integer lists, edges, sizes, colours and
 * image specs. ParseEdges and ParseSize build on ParseIntList, which builds on trimmed ParseInt.
 * Bad input gives nullopt or an empty result, and nothing throws.
 */
#include "ui/attribute.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace pelmora::ui {

// Works byte by byte through unsigned char, so only ASCII letters change and other bytes pass
// through.
std::string ToLower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return ToLower(a) == ToLower(b); }

// An empty needle is always found.
bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
  return ToLower(haystack).find(ToLower(needle)) != std::string::npos;
}

static std::string_view Trim(std::string_view v) {
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  return v;
}

// After trimming, anything other than "true" in any letter case or "1" is false, including "yes"
// and "2".
bool ParseBool(std::string_view v) {
  v = Trim(v);
  return EqualsNoCase(v, "true") || v == "1";
}

std::optional<int> ParseInt(std::string_view v) {
  v = Trim(v);
  // A leading '+' is dropped here; " +42 " gives 42, while "12px", empty input and out-of-range
  // values give nullopt.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int out = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || p != v.data() + v.size() || v.empty()) return std::nullopt;
  return out;
}

// Each part is trimmed by ParseInt, so "1, 2,3" gives {1,2,3}; "1,,3", a trailing comma or empty
// input gives an empty list.
std::vector<int> ParseIntList(std::string_view v) {
  std::vector<int> out;
  while (true) {
    size_t comma = v.find(',');
    auto n = ParseInt(v.substr(0, comma));
    if (!n) return {};
    out.push_back(*n);
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return out;
}

std::optional<Edges> ParseEdges(std::string_view v) {
  auto n = ParseIntList(v);
  // Exactly four numbers are needed; "0,0,10" fails.
  if (n.size() != 4) return std::nullopt;
  return Edges{n[0], n[1], n[2], n[3]};
}

std::optional<QSize> ParseSize(std::string_view v) {
  auto n = ParseIntList(v);
  if (n.size() != 2) return std::nullopt;
  return QSize(n[0], n[1]);
}

std::optional<QColor> ParseColor(std::string_view v) {
  v = Trim(v);
  if (v.starts_with('#')) {
    v.remove_prefix(1);
  } else if (v.starts_with("0x") || v.starts_with("0X")) {
    v.remove_prefix(2);
  } else {
    return std::nullopt;
  }
  // Both prefixes take 6 or 8 hex digits; 6 digits get full opacity through the top byte, and 8
  // digits put alpha first.
  if (v.size() != 6 && v.size() != 8) return std::nullopt;
  uint32_t value = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 16);
  if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
  if (v.size() == 6) value |= 0xFF000000u;
  return QColor::fromRgba(value);
}

ImageSpec ParseImage(std::string_view v) {
  ImageSpec spec;
  v = Trim(v);
  if (v.empty()) return spec;
  // With no '=' anywhere, the whole trimmed value is the file name.
  if (v.find('=') == std::string_view::npos) {
    spec.file = std::string(v);
    return spec;
  }
  // key='value' pairs; values may hold blanks, so read up to the closing quote.
  size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
    size_t eq = v.find('=', i);
    // Text after the last '=' pair with no '=' of its own is dropped.
    if (eq == std::string_view::npos) break;
    std::string key = ToLower(Trim(v.substr(i, eq - i)));
    size_t j = eq + 1;
    std::string value;
    if (j < v.size() && (v[j] == '\'' || v[j] == '"')) {
      char quote = v[j];
      size_t end = v.find(quote, j + 1);
      // An unclosed quote takes the rest of the string as the value.
      if (end == std::string_view::npos) end = v.size();
      value = std::string(v.substr(j + 1, end - j - 1));
      i = end + 1;
    } else {
      size_t end = j;
      while (end < v.size() && !std::isspace(static_cast<unsigned char>(v[end]))) ++end;
      value = std::string(v.substr(j, end - j));
      i = end;
    }
    // "res" is a synonym for "file"; unknown keys are ignored, and a repeated key keeps the last
    // value. Malformed edges set that field back to nullopt.
    if (key == "file" || key == "res") {
      spec.file = value;
    } else if (key == "source") {
      spec.source = ParseEdges(value);
    } else if (key == "dest") {
      spec.dest = ParseEdges(value);
    } else if (key == "corner") {
      spec.corner = ParseEdges(value);
    } else if (key == "fade") {
      // A missing or bad fade gives 255; "300" becomes 255 and "-5" becomes 0.
      spec.fade = std::clamp(ParseInt(value).value_or(255), 0, 255);
    }
  }
  return spec;
}

}  // namespace pelmora::ui
