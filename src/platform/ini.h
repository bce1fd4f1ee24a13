#pragma once
// Settings files with the semantics the program was designed around:
// section and key names match regardless of letter case, an absent key reads
// as empty text (integer 0), integers are decimal text, a section can be read
// whole as "name=value" lines, and a write changes one line while keeping
// every other line of the file. Every read looks at the file as it is on
// disk; every write rewrites it atomically. An Ini made from text works the
// same way on that text in memory.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora::platform {

class Ini {
 public:
  explicit Ini(std::string path) : path_(std::move(path)) {}
  // Settings held in memory: reads parse `text`, writes change it.
  static Ini FromText(std::string text);

  const std::string& path() const { return path_; }

  // Value of the key with surrounding blanks (and one pair of matching
  // quotes) removed; `fallback` when the file, section or key is absent.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view fallback = {}) const;
  // Leading decimal integer of the value; 0 when absent or not a number.
  int GetInt(std::string_view section, std::string_view key, int fallback = 0) const;
  // The section's "name=value" lines in file order (comments and blank
  // lines left out).
  std::vector<std::string> GetSection(std::string_view section) const;
  // The section's lines split at their first "=" (lines without one are
  // skipped).
  std::vector<std::pair<std::string, std::string>> GetSectionPairs(std::string_view section) const;
  std::vector<std::string> SectionNames() const;

  // Sets the key, adding the section and key where missing. False when the
  // file could not be rewritten.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInt(std::string_view section, std::string_view key, int value);
  bool DeleteKey(std::string_view section, std::string_view key);

  // Decimal integer at the front of `text` as the profile reader parses it.
  static int ParseInt(std::string_view text, int fallback = 0);

 private:
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The text in memory, or the file read into buffer. False (text empty)
  // when the file exists but cannot be read.
  bool ReadText(std::string& buffer, std::string_view& text) const;
  // False (lines empty) when the file exists but cannot be read.
  bool ReadLines(std::vector<std::string>& lines, bool& byteOrderMark) const;
  bool WriteLines(const std::vector<std::string>& lines, bool byteOrderMark);
  bool Update(std::string_view section, std::string_view key, const std::string* value);

  std::string path_;
  std::optional<std::string> text_;
};

}  // namespace pelmora::platform
