#pragma once
// The main window's side of the service link: the selected mouse, whether
// any device is present, and the lighting stored in the selected mouse's
// profile. The link thread calls it while the UI thread changes the
// selection, so the UI thread hands over a copy of what the link may see
// (SetSelection) instead of the link reading the window's device table.

#include <mutex>
#include <optional>
#include <string>

#include "hid/bus.h"
#include "net/link_host.h"

namespace pelmora::profile {
struct MouseConfig;
}

namespace pelmora::ui {
class WindowHandle;
}

namespace pelmora::app {

// What the link may know of the device table, copied on the UI thread.
struct LinkSelection {
  std::optional<io::src::LinkDevice> device;  // the selected row
  bool anyPresent = false;
  std::string folder;     // "./res/DodazAzev/<DevFolder>" of the selected mouse
  int isStore = 0;        // protocol family of the selected row
  hid::HandlePtr handle;  // its configuration collection; null while absent
};

// Payload of kMsgLinkLighting: what the link stored for the mouse in folder.
struct LinkLightingChange {
  std::string folder;
  io::src::LightingState lighting;
};

// The lighting fields of a profile, to and from the link's form.
io::src::LightingState LinkLightingOf(const profile::MouseConfig& config);
void PutLinkLighting(const io::src::LightingState& state, profile::MouseConfig& config);

class AppLinkHost : public io::src::LinkHost {
 public:
  // UI thread, on every selection and device change.
  void SetSelection(LinkSelection selection);

  std::optional<io::src::LinkDevice> SelectedDevice() override;
  bool AnyDevicePresent() override;
  io::src::LightingState Lighting() override;
  std::vector<io::src::LedModeInfo> LedModes() override;
  void StoreLighting(const io::src::LightingState& state) override;
  bool LedQuickWrite(const io::src::LightingState& state) override;
  // Tells the main window (kMsgLinkLighting) the lighting now stored, so an
  // open mouse page shows it.
  void RefreshLighting() override;
  void PostToSettingsWindow(int message) override;
  // UI thread: the open settings window, or null once it closed.
  void SetSettingsWindow(std::shared_ptr<ui::WindowHandle> window);
  void SetMainWindow(std::shared_ptr<ui::WindowHandle> window);

 private:
  LinkSelection Selection();

  std::mutex selectionMutex_;
  LinkSelection selection_;
  std::shared_ptr<ui::WindowHandle> settings_;
  std::shared_ptr<ui::WindowHandle> main_;
};

}  // namespace pelmora::app
