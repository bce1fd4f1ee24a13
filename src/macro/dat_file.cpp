#include "macro/dat_file.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "macro/mac_vk_and_text.h"
#include "macro/text.h"
#include "platform/ini.h"

namespace pelmora::macro {

namespace {

constexpr int kUsedBytes = 2621;  // bytes of the old record that are read
constexpr int kMaxDatMacros = 10000;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The few settings-file reads the old format needs, parsed once: section and
// key names regardless of case, the first section and key of a name win,
// blanks and one pair of quotes removed, values cut to the old buffer.
class DatIni {
 public:
  explicit DatIni(std::string_view text) {
    std::map<std::string, std::string_view>* section = nullptr;
    std::set<std::string> seen;
    while (!text.empty()) {
      size_t eol = text.find('\n');
      std::string_view line = Trim(text.substr(0, eol));
      text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
      if (line.starts_with('[')) {
        size_t close = line.find(']');
        std::string name = close == std::string_view::npos ? std::string{} : Lower(Trim(line.substr(1, close - 1)));
        section = seen.insert(name).second ? &sections_[name] : nullptr;
        continue;
      }
      size_t eq = line.find('=');
      if (!section || eq == std::string_view::npos) continue;
      std::string_view value = Trim(line.substr(eq + 1));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      section->emplace(Lower(Trim(line.substr(0, eq))), value.substr(0, kDatValueChars));
    }
  }

  std::optional<std::string_view> Get(std::string_view section, std::string_view key) const {
    auto s = sections_.find(Lower(section));
    if (s == sections_.end()) return std::nullopt;
    auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
  }

 private:
  std::map<std::string, std::map<std::string, std::string_view>> sections_;
};

// Field k: characters 3k..3k+2 read as a C decimal conversion would (leading
// blanks, a sign, digits), narrowed to a byte. Fields past the value read 0.
uint8_t Field(std::string_view value, int k) {
  size_t start = static_cast<size_t>(k) * 3;
  if (start >= value.size()) return 0;
  std::string_view f = value.substr(start, 3);
  size_t i = 0;
  while (i < f.size() && std::isspace(static_cast<unsigned char>(f[i]))) ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
  int v = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) v = v * 10 + (f[i] - '0');
  return static_cast<uint8_t>(negative ? -v : v);
}

// Files saved as UTF-16 (with a byte-order mark) hold the same digits.
std::string AsNarrow(std::string_view text) {
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE) {
    std::u16string units;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      units += static_cast<char16_t>(static_cast<unsigned char>(text[i]) | (static_cast<unsigned char>(text[i + 1]) << 8));
    }
    return Utf16ToUtf8(units);
  }
  return std::string(text);
}

}  // namespace

MacroRecord DecodeDatValue(std::string_view value, int languageIndex) {
  value = value.substr(0, kDatValueChars);
  std::array<uint8_t, kUsedBytes> b{};
  for (int k = 0; k < kUsedBytes; ++k) b[k] = Field(value, k);
  auto u16 = [&](int at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };

  MacroRecord r;
  for (int u = 0; u < kNameBlockUnits; ++u) r.nameBlock[u] = static_cast<char16_t>(u16(2 * u));
  r.rptType = b[60];
  r.macRpt = u16(61);
  r.num = std::min<uint16_t>(u16(63), kMaxEvents);
  r.numWhl = u16(67);
  r.numCpi = u16(69);
  r.numMedia = u16(71);
  r.numLed = b[73];
  r.num251 = b[74];
  r.YStepEn = b[75];
  r.YStep = b[76];
  std::copy(b.begin() + 77, b.begin() + 81, r.reserved.begin());
  for (int e = 0; e < kMaxEvents; ++e) {
    int at = 81 + 8 * e;
    r.macSta[e] = b[at];
    r.macVal[e] = MacVkAndText::VkToHid(languageIndex, b[at + 1]);
    r.extVal[e] = {u16(at + 2), u16(at + 4)};
    r.macDly[e] = u16(at + 6);
  }
  for (int l = 0; l < kLedBlocks; ++l) {
    std::copy_n(b.begin() + 2281 + l * kBlockBytes, kBlockBytes, r.ledBlocks[l].begin());
  }
  // The stored counters of old files are not trusted: every reader relies
  // on them matching the events.
  r.Recount();
  return r;
}

std::optional<DatContent> DecodeDat(std::string_view fileText, int languageIndex) {
  std::string text = AsNarrow(fileText);
  DatIni ini(text);
  auto version = ini.Get("Init", "DAT_VER");
  if (!version || platform::Ini::ParseInt(*version) != 3) return std::nullopt;
  int n = platform::Ini::ParseInt(ini.Get("Macros", "macroNum").value_or(""));
  n = std::clamp(n, 0, kMaxDatMacros);
  DatContent content;
  for (int i = 0; i < n; ++i) {
    // An index without a value is no macro (a count past the values present
    // would otherwise add empty ones).
    auto value = ini.Get("Macros", std::to_string(i));
    if (!value) continue;
    DatMacro m;
    m.record = DecodeDatValue(*value, languageIndex);
    if (m.record.numXY > kMaxXYMoves) {
      ++content.skipped;
      continue;
    }
    m.name = LimitName(std::u16string_view(m.record.nameBlock.data(), m.record.nameBlock.size()), kNameBlockUnits);
    content.macros.push_back(std::move(m));
  }
  return content;
}

}  // namespace pelmora::macro
