// The data-root JSON files no other target reads: a model's lighting modes
// ("<folder>/Config/led.json") on an even first byte, a layout file (the
// per-model "Position" folder, Home.json, Macro.json) on an odd one. Both
// readers take whatever is on disk: they never throw, a lighting table always
// has its 14 modes, and a layout keeps one record per "Controlinfo" element.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/led_modes.h"
#include "log/log.h"
#include "support/input_file.h"
#include "ui/layout_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void LedModes(std::string_view text) {
  const std::string path = pelmora::fuzz::WriteInput("model/Config/led.json", text);
  const std::string folder = path.substr(0, path.size() - std::string("/Config/led.json").size());
  const auto modes = pelmora::app::LoadLedModes(folder);
  Check(modes.size() == static_cast<size_t>(io::src::kLightingModes));
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  for (int n = 0; n < io::src::kLightingModes; ++n) {
    // A mode the file does not describe has no name.
    const bool described = doc.is_object() && doc.contains(std::to_string(n)) && doc[std::to_string(n)].is_object();
    if (!described) Check(modes[static_cast<size_t>(n)].name.empty());
  }
}

void Layout(std::string_view text) {
  const std::string path = pelmora::fuzz::WriteInput("model/Position/Layout.json", text);
  pelmora::ui::CContainerAttributes layout;
  bool openFailed = false;
  const auto result = layout.Load(path, [&](const std::string&) { openFailed = true; });
  Check(!openFailed && result != pelmora::ui::CContainerAttributes::LoadResult::kOpenFailed);
  if (result != pelmora::ui::CContainerAttributes::LoadResult::kOk) {
    Check(layout.controls.empty());
    return;
  }
  const nlohmann::json doc = nlohmann::json::parse(text);
  Check(layout.controls.size() == doc.at("Controlinfo").size());
  for (const auto& record : layout.controls) {
    Check(record != nullptr);
    const auto r = record->GetRect();
    if (!record->HasPos()) Check(record->GetPosText() == pelmora::ui::kPosNotExist && r.left == 0 && r.right == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    pelmora::log::Log::Instance().SetConsoleCopy(false);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0)
    LedModes(text);
  else
    Layout(text);
  return 0;
}
