// The data-root JSON files no other target reads: a model's lighting modes
// ("<folder>/Config/led.json") on an even first byte, a layout file (the
// per-model "Position" folder, Home.json, Macro.json) on an odd one. Both
// readers take whatever is on disk: they never throw, a lighting table always
// has its 14 modes, and a layout keeps one record per "Controlinfo" element.
// Both are read from memory, as the loaders read the files' text.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/led_modes.h"
#include "ui/layout_file.h"
#include "support/quiet_log.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void LedModes(std::string_view text) {
  const auto modes = pelmora::app::ParseLedModes(text, "led.json");
  Check(modes.size() == static_cast<size_t>(io::src::kLightingModes));
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  for (int n = 0; n < io::src::kLightingModes; ++n) {
    // A mode the file does not describe has no name.
    const bool described = doc.is_object() && doc.contains(std::to_string(n)) && doc[std::to_string(n)].is_object();
    if (!described) Check(modes[static_cast<size_t>(n)].name.empty());
  }
}

void Layout(std::string_view text) {
  std::istringstream in{std::string(text)};
  pelmora::ui::CContainerAttributes layout;
  const auto result = layout.Read(in, "Layout.json");
  Check(result != pelmora::ui::CContainerAttributes::LoadResult::kOpenFailed);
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
  const pelmora::fuzz::QuietLog quiet;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0)
    LedModes(text);
  else
    Layout(text);
  return 0;
}
