#pragma once
// Everything the main window keeps for device events and software macros,
// in one object: the event queue, the slot map, the listener ids, the
// playback state, MacroSendThd, the player with its two outputs, and the
// listeners themselves. The window starts it once, calls Listen() on every
// selection or device change, and DeviceRemoved() when the system reports
// the current device gone.

#include <memory>
#include <mutex>
#include <vector>

#include "app/device_relay_output.h"
#include "device/dev_response.h"
#include "device/macro_send_thd.h"
#include "macro/local_playback_output.h"
#include "macro/software_macro_player.h"
#include "platform/input_sink.h"

namespace pelmora::app {

class DeviceEvents {
 public:
  // window and bindings must outlive this object. inputSink may be null
  // (local macro events are then dropped, with a log line).
  DeviceEvents(device::EventSink& window, device::ButtonBindings& bindings,
               std::unique_ptr<platform::InputSink> inputSink,
               macro::RandomDelaySource delays = macro::SettingsFileDelays());
  ~DeviceEvents();  // stops every thread
  DeviceEvents(const DeviceEvents&) = delete;
  DeviceEvents& operator=(const DeviceEvents&) = delete;

  // Starts MacroSendThd and the player.
  void Start();
  // Starts a listener for the selected row; older listeners retire. The
  // row's family also picks the macro output path from now on.
  void Listen(const device::ListenTarget& target);
  // The system reported the removal of the current device.
  void DeviceRemoved();

  // The window's copy of the key map, for older families.
  device::SlotMap& slotMap() { return slotMap_; }
  macro::PlaybackState& playback() { return playback_; }
  macro::SoftwareMacroPlayer& player() { return player_; }
  device::DevResponseThreadIds& threadIds() { return threadIds_; }
  // Listeners still running (finished ones are reaped by Listen).
  size_t listeners() const;

 private:
  device::EventSink& window_;
  device::ButtonBindings& bindings_;
  std::unique_ptr<platform::InputSink> inputSink_;
  device::EventQueue queue_;
  device::SlotMap slotMap_;
  device::DevResponseThreadIds threadIds_;
  macro::PlaybackState playback_;
  std::atomic<bool> relaysInput_{false};  // the listened mouse plays macro input itself
  macro::LocalPlaybackOutput local_;
  DeviceRelayOutput relay_;
  macro::SoftwareMacroPlayer player_;
  device::MacroSendThd sender_;
  mutable std::mutex listenersMutex_;
  std::vector<std::unique_ptr<device::DevResponse>> listeners_;
};

}  // namespace pelmora::app
