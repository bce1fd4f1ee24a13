#pragma once
// The language system: the table of language codes, the language files in
// res/Language/ (window name, font name, text lists, control widths) and the
// text lookup over those lists.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmora::platform {
class Ini;
}

namespace pelmora::app {

// Code of a language index ("lan_cn" for 0), empty when the index has none.
std::string LanguageCode(int index);
// The code whose file an index loads: its own, or "lan_en" when it has none.
std::string LanguageFileCode(int index);
// Index of a code, letter case ignored; nullopt for a code not in the table.
std::optional<int> LanguageIndex(const std::string& code);
// "res/Language/<code>.ini" for the index.
std::string LanguageFilePath(int index);

using TextList = std::vector<std::pair<std::string, std::string>>;

// One "Controls" line: control name = class, width.
struct ControlWidth {
  std::string name;
  std::string cls;  // option, label, button, edit
  int width = 0;
};

struct LanguageFile {
  std::string WindowName;
  std::string FontName;
  TextList OthersUI, MacroUI, MouseUI, KeyboardUI, PublicLedUI, PadUI, MacroPopUI, Mouse, Macro;
  std::vector<ControlWidth> Controls;

  // Reads the file; a missing file leaves everything empty (false).
  bool Load(const std::string& path);
  // Reads the settings a language file holds.
  void Read(const platform::Ini& ini);
  void Clear() { *this = LanguageFile{}; }
};

// First text of the list whose id equals `id`, letter case ignored.
std::optional<std::string> FindText(const TextList& list, const std::string& id);

}  // namespace pelmora::app
