#pragma once
// What the mouse page hands to the apply object: the stored profile of a
// model as the mouse holds it, its buttons placed on device slots by the
// capability file's key map, and for every button that plays a macro the
// record it plays (library macro, combination, gun or predefined macro).

#include "device/capability.h"
#include "device/mouse_apply4th.h"
#include "macro/macro_library.h"
#include "macro/macro_list.h"
#include "profile/combo_macros.h"
#include "profile/macro_sources.h"
#include "profile/mouse_config.h"

namespace pelmora::profile {


// The macro record button `button` of profile `profile` plays, or null.
std::shared_ptr<const macro::MacroRecord> ResolveKeyMacro(const KeyBinding& binding, int profile, int slot,
                                                          const MacroSources& sources);

device::ApplyState ToApplyState(const MouseConfig& config, const device::DeviceFeature& feature,
                                const MacroSources& sources, bool useRandomDelay);

}  // namespace pelmora::profile
