/*
 * Serves the service link from a snapshot of the selected mouse and from that mouse's stored
 * profile. Each call first copies the selection under selectionMutex_. It then reads or writes the
 * profile while holding the shared profile-file mutex, converting lighting through LinkLightingOf
 * and PutLinkLighting. Window handles are also copied under selectionMutex_ and posted to only
 * after it is released. When the profile cannot be loaded, reads return a default state and
 * nothing is written.
 */
#include "app/app_link_host.h"

#include "app/app_messages.h"
#include "app/led_modes.h"
#include "device/capability.h"
#include "device/family4/image_cache.h"
#include "device/mouse_apply4th.h"
#include "device/protocol_family.h"
#include "log/log.h"
#include "profile/apply_state.h"
#include "profile/mouse_config.h"
#include "ui/window.h"

namespace pelmora::app {
namespace {

// The stored profile; false (logged) when there is none that can be read.
bool LoadProfile(const std::string& folder, profile::MouseConfig& config) {
  // Keep the sound-wave settings when the file is written back.
  config.soundWaveOffered = true;
  // Only Loaded counts as success; a missing profile gets its own warning here.
  switch (config.Load(folder)) {
    case profile::LoadResult::Loaded:
      return true;
    case profile::LoadResult::Missing:
      log::Warning("lighting: no profile %s", profile::MouseConfig::ProfilePath(folder).c_str());
      return false;
    case profile::LoadResult::Failed:
      break;  // Load logged why
  }
  return false;
}

}  // namespace

// Copies the kLightingColours colour slots and the five scalar settings; any nonzero enabled
// value, such as 2, reads as on.
io::src::LightingState LinkLightingOf(const profile::MouseConfig& config) {
  io::src::LightingState s;
  for (int i = 0; i < io::src::kLightingColours; ++i) {
    s.colors[i] = config.ledColors[i].colour;
    s.colorEnabled[i] = config.ledColors[i].enabled != 0;
  }
  s.brightness = config.brightnessvalue;
  s.symmetry = config.issysmetry;
  s.direction = config.directionsel;
  s.mode = config.curselmode;
  s.speed = config.frequencyvalue;
  return s;
}

// Touches only the lighting fields, so the rest of a loaded profile is written back unchanged;
// enabled is stored as exactly 1 or 0.
void PutLinkLighting(const io::src::LightingState& s, profile::MouseConfig& config) {
  for (int i = 0; i < io::src::kLightingColours; ++i) {
    config.ledColors[i].colour = s.colors[i];
    config.ledColors[i].enabled = s.colorEnabled[i] ? 1 : 0;
  }
  config.brightnessvalue = s.brightness;
  config.issysmetry = s.symmetry;
  config.directionsel = s.direction;
  config.curselmode = s.mode;
  config.frequencyvalue = s.speed;
}

void AppLinkHost::SetSelection(LinkSelection selection) {
  std::lock_guard lock(selectionMutex_);
  selection_ = std::move(selection);
}

// Returns a copy, so callers use the selection after the lock is released and a concurrent
// SetSelection cannot change it under them.
LinkSelection AppLinkHost::Selection() {
  std::lock_guard lock(selectionMutex_);
  return selection_;
}

std::optional<io::src::LinkDevice> AppLinkHost::SelectedDevice() { return Selection().device; }

bool AppLinkHost::AnyDevicePresent() { return Selection().anyPresent; }

io::src::LightingState AppLinkHost::Lighting() {
  const LinkSelection sel = Selection();
  // With no selected folder there is no profile to read, and a default LightingState is returned.
  if (sel.folder.empty()) return {};
  // Serialises the load with the other holders of the profile-file mutex, such as StoreLighting
  // below.
  std::lock_guard lock(profile::ProfileFileMutex());
  profile::MouseConfig config;
  if (!LoadProfile(sel.folder, config)) return {};
  return LinkLightingOf(config);
}

std::vector<io::src::LedModeInfo> AppLinkHost::LedModes() {
  const LinkSelection sel = Selection();
  if (sel.folder.empty()) return {};
  return LoadLedModes(sel.folder);
}

void AppLinkHost::StoreLighting(const io::src::LightingState& state) {
  const LinkSelection sel = Selection();
  if (sel.folder.empty()) {
    log::Warning("lighting not stored: no mouse is selected");
    return;
  }
  // The lock spans load, merge and save, so no other holder can write the file between the read
  // and the write-back.
  std::lock_guard lock(profile::ProfileFileMutex());
  profile::MouseConfig config;
  // A profile that cannot be read is left as it is rather than replaced.
  if (!LoadProfile(sel.folder, config)) {
    log::Error("lighting not stored: the profile of %s cannot be read", sel.folder.c_str());
    return;
  }
  PutLinkLighting(state, config);
  // A failed save is only logged; the caller gets no result, unlike LedQuickWrite.
  if (!config.Save(profile::MouseConfig::ProfilePath(sel.folder)))
    log::Error("lighting not stored in %s", profile::MouseConfig::ProfilePath(sel.folder).c_str());
}

bool AppLinkHost::LedQuickWrite(const io::src::LightingState& state) {
  const LinkSelection sel = Selection();
  // Both are needed: the handle to write to and the folder for the profile and the image cache
  // key.
  if (!sel.handle || sel.folder.empty()) {
    log::Warning("LED quick write: no mouse is present");
    return false;
  }
  profile::MouseConfig config;
  {
    // The lock covers only the load and is released before the device write.
    std::lock_guard lock(profile::ProfileFileMutex());
    // Nothing is saved here: the new lighting goes to the device while the profile file keeps its
    // old values.
    if (!LoadProfile(sel.folder, config)) return false;
  }
  // The lighting blocks also carry the DPI colours: they come from the profile.
  PutLinkLighting(state, config);
  device::MouseApply4th apply;
  apply.SetState(profile::ToApplyState(config, device::DeviceFeature{}, {}, false));
  // The protocol family is picked by the selection's isStore, and the cache key is derived from
  // the folder.
  return device::FamilyOf(sel.isStore).LedQuickWrite(sel.handle, apply, device::ImageCacheKey(sel.folder));
}

void AppLinkHost::RefreshLighting() {
  const LinkSelection sel = Selection();
  std::shared_ptr<ui::WindowHandle> window;
  {
    // main_ is also guarded by selectionMutex_, so it is copied out before any file or window
    // work.
    std::lock_guard lock(selectionMutex_);
    window = main_;
  }
  // Nothing is told when no main window is set or no mouse is selected.
  if (!window || sel.folder.empty()) return;
  // What the profile holds now: a change that could not be stored is not
  // shown as if it had been.
  profile::MouseConfig config;
  {
    std::lock_guard lock(profile::ProfileFileMutex());
    if (!LoadProfile(sel.folder, config)) return;
  }
  window->Post(ui::Message{kMsgLinkLighting, 0, 0, LinkLightingChange{sel.folder, LinkLightingOf(config)}});
}

void AppLinkHost::PostToSettingsWindow(int message) {
  std::shared_ptr<ui::WindowHandle> window;
  {
    std::lock_guard lock(selectionMutex_);
    window = settings_;
  }
  // Only the message id is passed, with empty parameters and payload; a null handle after the
  // settings window closed drops it.
  if (window) window->Post(ui::Message{static_cast<uint32_t>(message), 0, 0, {}});
}

void AppLinkHost::SetMainWindow(std::shared_ptr<ui::WindowHandle> window) {
  std::lock_guard lock(selectionMutex_);
  main_ = std::move(window);
}

void AppLinkHost::SetSettingsWindow(std::shared_ptr<ui::WindowHandle> window) {
  std::lock_guard lock(selectionMutex_);
  settings_ = std::move(window);
}

}  // namespace pelmora::app
