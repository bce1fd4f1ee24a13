/*
 * Parses and rewrites INI text held either in a file or in memory. Every read goes through
 * ReadText, which yields the in-memory text or the whole file, and walks it with ForEachLine while
 * tracking whether the current line lies inside the wanted section. Section and key names compare
 * without regard to case. Writes go through Update, which reads all lines, changes, inserts or
 * removes one, and hands them to WriteLines. WriteLines either replaces the text in memory or
 * rewrites the file with WriteFileAtomic, and because a missing file reads as empty text, a write
 * creates it.
 */
#include "platform/ini.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>

#include "platform/atomic_file.h"

namespace pelmora::platform {
namespace {

// Each byte is cast to unsigned char because isspace of a negative char (any byte above 0x7F on
// signed-char platforms) is undefined.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Byte by byte: strncasecmp stops at a zero byte, so names that differ only
// after one would be taken for the same name.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Only the first character marks a comment, so callers trim first; a ';' after a value stays part
// of that value.
bool IsComment(std::string_view line) { return !line.empty() && (line[0] == ';' || line[0] == '#'); }

// "[name]" -> name; empty optional-like result when the line is no header.
bool SectionHeader(std::string_view line, std::string_view& name) {
  line = Trim(line);
  // "[a" has no closing bracket and is no header; text after the first "]" is ignored, so "[a] x"
  // is the header a.
  if (line.size() < 2 || line.front() != '[') return false;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(line);
  if (t.empty() || IsComment(t)) return false;
  // Split at the first '=', so "a=b=c" has key a and value "b=c".
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

std::string Unquote(std::string_view v) {
  // Only a matching pair is removed: a value that starts with a double quote and ends with a
  // single one stays as it is, and so does a lone quote.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Calls fn with each line of the text (without a leading byte order mark
// and without each line's "\r") until fn returns false. Reads look at the
// lines in place: every read parses the whole file.
template <class Fn>
void ForEachLine(std::string_view text, Fn fn) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // On a last line without a newline, end is npos and the whole rest is consumed, which ends the
    // loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!fn(line)) return;
  }
}

}  // namespace

int Ini::ParseInt(std::string_view text, int fallback) {
  text = Trim(text);
  if (text.empty()) return fallback;
  bool negative = false;
  size_t i = 0;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  long long value = 0;
  bool any = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    any = true;
    value = value * 10 + (text[i] - '0');
    // Saturating before the next multiply keeps value below about ten times INT_MAX, so long long
    // never overflows: "-99999999999" gives -2147483647.
    if (value > INT_MAX) value = INT_MAX;  // saturate rather than wrap
  }
  // No digits, as in "abc" or "-", gives 0, not fallback; only empty text gives fallback. "12abc"
  // gives 12.
  if (!any) return 0;
  return static_cast<int>(negative ? -value : value);
}

Ini Ini::FromText(std::string text) {
  // The path is left empty; text_ being set is what sends reads and writes to memory.
  Ini ini{std::string()};
  ini.text_ = std::move(text);
  return ini;
}

bool Ini::ReadText(std::string& buffer, std::string_view& text) const {
  if (text_) {
    text = *text_;
    return true;
  }
  text = {};
  // A missing file reads as empty text and counts as success; any other read error makes the
  // caller fail.
  if (!ReadFile(path_, buffer)) return errno == ENOENT;
  text = buffer;
  return true;
}

bool Ini::ReadLines(std::vector<std::string>& lines, bool& byteOrderMark) const {
  std::string buffer;
  std::string_view text;
  lines.clear();
  if (!ReadText(buffer, text)) return false;
  // Checked before ForEachLine strips the mark, so WriteLines can put it back.
  byteOrderMark = text.starts_with(kByteOrderMark);
  ForEachLine(text, [&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return true;
}

bool Ini::WriteLines(const std::vector<std::string>& lines, bool byteOrderMark) {
  // The mark is kept: a text that starts with a second one would otherwise
  // read its first line differently after the rewrite.
  std::string content(byteOrderMark ? kByteOrderMark : std::string_view());
  // Every line, the last included, ends in "\n", and the "\r" dropped by ForEachLine is not
  // restored, so a CRLF file is written back with LF endings.
  for (const auto& line : lines) {
    content += line;
    content += '\n';
  }
  if (text_) {
    *text_ = std::move(content);
    return true;
  }
  return WriteFileAtomic(path_, content);
}

std::optional<std::string> Ini::Find(std::string_view section, std::string_view key) const {
  std::string buffer;
  std::string_view text;
  // A read failure leaves text empty, so the key reads as absent.
  ReadText(buffer, text);
  bool inSection = false;
  std::optional<std::string> found;
  ForEachLine(text, [&](std::string_view line) {
    std::string_view name, k, v;
    if (SectionHeader(line, name)) {
      inSection = EqualNoCase(name, section);
      return true;
    }
    if (inSection && KeyOf(line, k, v) && EqualNoCase(k, key)) found = Unquote(v);
    // The first match ends the walk, so with a duplicate key the earlier line wins; a section name
    // that appears twice is searched under both headers.
    return !found;
  });
  return found;
}

std::string Ini::GetString(std::string_view section, std::string_view key,
                           std::string_view fallback) const {
  return Find(section, key).value_or(std::string(fallback));
}

int Ini::GetInt(std::string_view section, std::string_view key, int fallback) const {
  // Absence is told apart from any value, so no text can read as absent.
  const std::optional<std::string> v = Find(section, key);
  // A value that is present but not a number reads as 0 whatever the fallback: "x" with fallback 5
  // gives 0.
  return v ? ParseInt(*v, 0) : fallback;
}

std::vector<std::string> Ini::GetSection(std::string_view section) const {
  std::string buffer;
  std::string_view text;
  ReadText(buffer, text);
  std::vector<std::string> out;
  bool inSection = false;
  ForEachLine(text, [&](std::string_view line) {
    std::string_view name;
    if (SectionHeader(line, name)) {
      inSection = EqualNoCase(name, section);
      return true;
    }
    std::string_view t = Trim(line);
    // Lines without '=' are returned too; GetSectionPairs drops them.
    if (inSection && !t.empty() && !IsComment(t)) out.emplace_back(t);
    return true;
  });
  return out;
}

std::vector<std::pair<std::string, std::string>> Ini::GetSectionPairs(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& line : GetSection(section)) {
    std::string_view k, v;
    if (KeyOf(line, k, v)) out.emplace_back(std::string(k), Unquote(v));
  }
  return out;
}

std::vector<std::string> Ini::SectionNames() const {
  std::string buffer;
  std::string_view text;
  ReadText(buffer, text);
  std::vector<std::string> out;
  ForEachLine(text, [&out](std::string_view line) {
    std::string_view name;
    // A section name that appears under two headers is listed twice.
    if (SectionHeader(line, name)) out.emplace_back(name);
    return true;
  });
  return out;
}

bool Ini::Update(std::string_view section, std::string_view key, const std::string* value) {
  std::vector<std::string> lines;
  bool byteOrderMark = false;
  if (!ReadLines(lines, byteOrderMark)) {
    // Rewriting a file that could not be read would keep only this key.
    return false;
  }
  std::string newLine = value ? std::string(key) + "=" + *value : std::string();
  bool inSection = false;
  // Starts just after the header and moves past each non-blank line, comments included. With
  // ["[s]", "a=1", "", "[t]"], sectionEnd ends at 2, so a new key goes after "a=1" and before the
  // blank line.
  long sectionEnd = -1;  // index after the last content line of the section
  bool foundSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name, k, v;
    if (SectionHeader(lines[i], name)) {
      // Only the first section with that name is searched and extended, unlike Find, which also
      // looks under later headers of the same name.
      if (inSection) break;
      inSection = EqualNoCase(name, section);
      if (inSection) {
        foundSection = true;
        sectionEnd = static_cast<long>(i) + 1;
      }
      continue;
    }
    if (!inSection) continue;
    if (KeyOf(lines[i], k, v) && EqualNoCase(k, key)) {
      if (value)
        lines[i] = newLine;
      else
        lines.erase(lines.begin() + static_cast<long>(i));
      return WriteLines(lines, byteOrderMark);
    }
    if (!Trim(lines[i]).empty()) sectionEnd = static_cast<long>(i) + 1;
  }
  // Deleting a key that is absent succeeds without touching the file.
  if (!value) return true;  // nothing to delete
  if (foundSection) {
    lines.insert(lines.begin() + sectionEnd, newLine);
  } else {
    // A blank line separates the new section from any earlier content.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    // Appended piece by piece: "[" + std::string trips GCC 12's -Wrestrict
    // false positive at -O3.
    std::string header = "[";
    header.append(section).push_back(']');
    lines.push_back(std::move(header));
    lines.push_back(newLine);
  }
  return WriteLines(lines, byteOrderMark);
}

bool Ini::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string v(value);
  return Update(section, key, &v);
}

bool Ini::WriteInt(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool Ini::DeleteKey(std::string_view section, std::string_view key) { return Update(section, key, nullptr); }

}  // namespace pelmora::platform
