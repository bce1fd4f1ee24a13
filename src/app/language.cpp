/*
 * Maps language indices to file codes through a fixed table and loads a language ini file into a
 * LanguageFile. The file yields two single strings, nine text lists read section by section under
 * a size cap, and the Controls section split into name, class and width. FindText then looks texts
 * up in those lists by id, ignoring case.
 */
#include "app/language.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/ini.h"

namespace pelmora::app {
namespace {

struct Entry {
  int index;
  const char* code;
};
// Indices 23 to 25 have no entry, so LanguageCode gives an empty string for them and
// LanguageFileCode falls back to "lan_en".
constexpr Entry kTable[] = {
    {0, "lan_cn"},    {1, "lan_en"},    {2, "lan_fr"},    {3, "lan_bili"}, {4, "lan_de"},  {5, "lan_sp"},
    {6, "lan_it"},    {7, "lan_ru"},    {8, "lan_tu"},    {9, "lan_po"},   {10, "lan_th"}, {11, "lan_kr"},
    {12, "lan_jp"},   {13, "lan_ar"},   {14, "lan_pl"},   {15, "lan_cz"},  {16, "lan_se"}, {17, "lan_nl"},
    {18, "lan_pobr"}, {19, "lan_cntw"}, {20, "lan_nlbe"}, {21, "lan_da"},  {22, "lan_sl"}, {26, "lan_hun"},
    {27, "lan_ind"},  {28, "lan_gr"},
};

// Text lists longer than this many characters are cut, as the section read
// the files were written for did.
constexpr size_t kSectionLimit = 4096;

TextList ReadList(const platform::Ini& ini, const char* section) {
  TextList out;
  size_t used = 0;
  for (auto& [id, text] : ini.GetSectionPairs(section)) {
    // Each pair costs its id, its text and two more characters; reading stops at the first pair
    // that would pass the limit and keeps all before it.
    used += id.size() + text.size() + 2;
    if (used > kSectionLimit) break;
    out.emplace_back(std::move(id), std::move(text));
  }
  return out;
}

}  // namespace

std::string LanguageCode(int index) {
  for (const auto& e : kTable)
    if (e.index == index) return e.code;
  return {};
}

std::string LanguageFileCode(int index) {
  std::string code = LanguageCode(index);
  return code.empty() ? "lan_en" : code;
}

std::optional<int> LanguageIndex(const std::string& code) {
  for (const auto& e : kTable)
    if (strcasecmp(e.code, code.c_str()) == 0) return e.index;
  return std::nullopt;
}

std::string LanguageFilePath(int index) { return "res/Language/" + LanguageFileCode(index) + ".ini"; }

bool LanguageFile::Load(const std::string& path) {
  Clear();
  struct stat st {};
  // The stat only decides whether the file exists; Load returns true for any file that exists.
  if (::stat(path.c_str(), &st) != 0) return false;
  Read(platform::Ini(path));
  return true;
}

void LanguageFile::Read(const platform::Ini& ini) {
  Clear();
  WindowName = ini.GetString("WindowName", "WindowName");
  FontName = ini.GetString("FontName", "FontName");
  OthersUI = ReadList(ini, "OthersUI");
  MacroUI = ReadList(ini, "MacroUI");
  MouseUI = ReadList(ini, "MouseUI");
  KeyboardUI = ReadList(ini, "KeyboardUI");
  PublicLedUI = ReadList(ini, "PublicLedUI");
  PadUI = ReadList(ini, "PadUI");
  MacroPopUI = ReadList(ini, "MacroPopUI");
  Mouse = ReadList(ini, "Mouse");
  Macro = ReadList(ini, "Macro");
  for (const auto& [name, value] : ini.GetSectionPairs("Controls")) {
    // A value such as "button,80" gives class "button" and width ParseInt("80"); a value without a
    // comma is skipped.
    size_t comma = value.find(',');
    if (comma == std::string::npos) continue;
    ControlWidth c;
    c.name = name;
    c.cls = value.substr(0, comma);
    c.width = platform::Ini::ParseInt(value.substr(comma + 1));
    Controls.push_back(std::move(c));
  }
}

std::optional<std::string> FindText(const TextList& list, const std::string& id) {
  for (const auto& [key, text] : list)
    if (strcasecmp(key.c_str(), id.c_str()) == 0) return text;
  return std::nullopt;
}

}  // namespace pelmora::app
