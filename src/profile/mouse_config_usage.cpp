// Where the profile binds library macros, recorded on each macro under the
// model's name (shown by the macro page, written as "BindKeysInfo").
#include "macro/macro_library.h"
#include "macro/text.h"
#include "profile/key_names.h"
#include "profile/mouse_config.h"

namespace pelmora::profile {

void MouseConfig::RebuildMacroUsage(macro::MacroLibrary& library, const std::string& modelName,
                                    const KeyNameTable& names) const {
  const std::u16string device = macro::Utf8ToUtf16(modelName);
  library.ClearUsage(device);
  for (int p = 0; p < kProfileCount; ++p) {
    const std::string config = "MouseProfile" + std::to_string(p + 1);
    for (const auto& [button, b] : profiles[p]) {
      if (b.grpGuid.empty() || b.macGuid.empty()) continue;
      library.AddUsage(b.grpGuid, b.macGuid, device, config, names.DisplayName(b.keyValue));
    }
  }
}

}  // namespace pelmora::profile
