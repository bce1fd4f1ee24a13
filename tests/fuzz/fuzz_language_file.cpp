// A language file (res/Language/<code>.ini, in the user-writable data root)
// on arbitrary text, read from memory as the loader reads the file. What
// the window relies on: each "Controls" line gives one control width whose
// class is the text before the first comma and whose width is the number
// after it; the text lists stay within the section limit and the lookup
// finds the first text of an id; reading again gives the same.

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/language.h"
#include "platform/ini.h"
#include "support/quiet_log.h"

using pelmora::app::LanguageFile;
using pelmora::platform::Ini;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const LanguageFile& a, const LanguageFile& b) {
  if (a.Controls.size() != b.Controls.size()) return false;
  for (size_t i = 0; i < a.Controls.size(); ++i) {
    const auto &x = a.Controls[i], &y = b.Controls[i];
    if (x.name != y.name || x.cls != y.cls || x.width != y.width) return false;
  }
  return a.WindowName == b.WindowName && a.FontName == b.FontName && a.OthersUI == b.OthersUI &&
         a.MacroUI == b.MacroUI && a.MouseUI == b.MouseUI && a.KeyboardUI == b.KeyboardUI &&
         a.PublicLedUI == b.PublicLedUI && a.PadUI == b.PadUI && a.MacroPopUI == b.MacroPopUI &&
         a.Mouse == b.Mouse && a.Macro == b.Macro;
}

void CheckList(const pelmora::app::TextList& list) {
  size_t used = 0;
  for (const auto& [id, text] : list) used += id.size() + text.size() + 2;
  Check(used <= 4096);
  // The lookup gives the first text of an id, letter case ignored. Each
  // lookup scans the list: some 32 ids spread over it keep a run linear.
  const size_t step = list.size() / 32 + 1;
  for (size_t i = 0; i < list.size(); i += step) {
    size_t first = 0;
    while (strcasecmp(list[first].first.c_str(), list[i].first.c_str()) != 0) ++first;
    const auto found = pelmora::app::FindText(list, list[i].first);
    Check(found && *found == list[first].second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmora::fuzz::QuietLog quiet;
  const Ini ini = Ini::FromText(std::string(reinterpret_cast<const char*>(data), size));
  LanguageFile file;
  file.Read(ini);

  // One width per "name=class,width" line of the section, in file order.
  const auto lines = ini.GetSectionPairs("Controls");
  size_t at = 0;
  for (const auto& c : file.Controls) {
    while (at < lines.size() && lines[at].second.find(',') == std::string::npos) ++at;
    Check(at < lines.size());
    const auto& [name, value] = lines[at++];
    Check(c.name == name && c.cls.find(',') == std::string::npos);
    Check(value.compare(0, c.cls.size() + 1, c.cls + ",") == 0);
    Check(c.width == Ini::ParseInt(value.substr(c.cls.size() + 1)));
  }
  for (; at < lines.size(); ++at) Check(lines[at].second.find(',') == std::string::npos);

  for (const auto* list : {&file.OthersUI, &file.MacroUI, &file.MouseUI, &file.KeyboardUI, &file.PublicLedUI,
                           &file.PadUI, &file.MacroPopUI, &file.Mouse, &file.Macro})
    CheckList(*list);

  // A second read of the same text gives the same, with nothing left over.
  LanguageFile again = file;
  again.Read(ini);
  Check(Same(file, again));
  return 0;
}
