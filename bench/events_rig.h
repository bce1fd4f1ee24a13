/*
 * Builds the whole device event path on an emulated mouse for the event benchmarks. The
 * constructor plugs a SimBus mouse, opens its config interface for writing and its events
 * interface for reading, and writes a key map sending button b to slot b + 1. Start must then be
 * called: it starts the sender and the player, then a DevResponse listener that feeds the
 * EventQueue drained by MacroSendThd. Every button resolves to the same record, which the player
 * sends to a local output and a device relay. TimestampSink records when each local event was
 * sent.
 */
#pragma once
// The whole device event path on an emulated mouse, for the event
// benchmarks: listener, queue, MacroSendThd and the player with both
// outputs; every button of the rig plays the same macro.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "device/commands.h"
#include "device/dev_response.h"
#include "app/device_relay_output.h"
#include "device/macro_send_thd.h"
#include "log/log.h"
#include "macro/local_playback_output.h"
#include "macro/software_macro_player.h"
#include "sim/sim_bus.h"
#include "support/temp_dir.h"
#include "stats.h"

namespace pelmora::bench {

using Clock = std::chrono::steady_clock;

// Discards every message and lock request, so the event path runs with no window behind it.
class NullWindow : public device::EventSink {
 public:
  void PostMessage(int, int64_t, int64_t) override {}
  void SendMessage(int, int64_t, int64_t) override {}
  void LockWorkstation() override {}
};

class AllButtonsPlay : public device::ButtonBindings {
 public:
  explicit AllButtonsPlay(macro::MacroRecord record) : record_(record) {}
  std::optional<device::ButtonAssignment> Assignment(int, int) override {
    // Any button on any page gets this same assignment, so every press leads to the one record
    // below.
    return device::ButtonAssignment{50, 0};
  }
  std::optional<macro::MacroRecord> Record(int, int, const device::ButtonAssignment&) override {
    return record_;
  }

 private:
  macro::MacroRecord record_;
};

// Records when each local input event was sent.
class TimestampSink : public platform::InputSink {
 public:
  // Every input kind records the time and reports success, and IsButtonDown is always false, so
  // timing is all this sink keeps.
  bool Key(uint16_t, bool) override { return Stamp(); }
  bool Button(platform::MouseButton, bool) override { return Stamp(); }
  bool Move(int, int) override { return Stamp(); }
  bool IsButtonDown(platform::MouseButton) override { return false; }
  std::string Name() const override { return "timestamps"; }
  // Returns a copy taken under the lock, so a caller can read while the player is still adding
  // times.
  std::vector<Clock::time_point> Times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  bool Stamp() {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    times_.push_back(now);
    return true;
  }
  std::mutex mutex_;
  std::vector<Clock::time_point> times_;
};

class EventsRig {
 public:
  // Page button b drives slot b + 1.
  EventsRig(const std::string& model, macro::MacroRecord record) : bindings_(record) {
    log::Log::Instance().SetConsoleCopy(false);
    mouse_ = bus_.Plug(model);
    device::ListenTarget t;
    for (const auto& c : bus_.Enumerate()) {
      if (c.path != bus_.PathOf(mouse_)) continue;
      if (c.usagePage == hid::kUsagePageConfig) t.hDevWr = bus_.Open(c, hid::Access::Write).handle;
      if (c.usagePage == hid::kUsagePageEvents) t.hDevRd = bus_.Open(c, hid::Access::Read).handle;
    }
    device::SetCurrentHandle(t.hDevWr);
    t.row = 0;
    t.isStore = mouse_->model().family;
    t.deviceFolder = dir_ / "model";
    std::filesystem::create_directories(t.deviceFolder + "/Config");
    std::ofstream ini(t.deviceFolder + "/Config/DeviceFeature.ini");
    ini << "[KEYMAP]\n";
    std::array<int, device::kCapabilityButtons> keyMap{};
    // The ini file and the slot map get the same mapping; for b = 0 the line is K1_MAP=1 and
    // keyMap[0] is 1.
    for (int b = 0; b < device::kCapabilityButtons; ++b) {
      ini << "K" << b + 1 << "_MAP=" << b + 1 << "\n";
      keyMap[b] = b + 1;
    }
    ini.close();
    slotMap_.Set(keyMap);
    // The exists check holds its own shared pointer to the mouse, so it stays valid as long as the
    // target keeps it.
    auto mouse = mouse_;
    t.exists = [mouse] { return mouse->plugged(); };
    isStore_ = t.isStore;
    target_ = t;
  }
  ~EventsRig() {
    // The listener is reset first, so no new events are produced once the sender and the player
    // stop.
    listener_.reset();
    sender_.Stop();
    player_.Stop();
    device::SetCurrentHandle(nullptr);
  }

  void Start() {
    // The sender and the player start before the listener, so they are already running when the
    // first event arrives.
    sender_.Start();
    player_.Start();
    listener_ = std::make_unique<device::DevResponse>(
        device::EventContext{&window_, &queue_, &slotMap_, &state_, &bindings_, &threadIds_}, target_);
    listener_->Start();
  }

  sim::EmulatedMouse& mouse() { return *mouse_; }
  macro::SoftwareMacroPlayer& player() { return player_; }
  TimestampSink& sink() { return sink_; }

 private:
  testing::TempDir dir_;
  sim::SimBus bus_;
  std::shared_ptr<sim::EmulatedMouse> mouse_;
  device::ListenTarget target_;
  int isStore_ = 0;
  NullWindow window_;
  AllButtonsPlay bindings_;
  device::EventQueue queue_;
  device::SlotMap slotMap_;
  device::DevResponseThreadIds threadIds_;
  macro::PlaybackState state_;
  TimestampSink sink_;
  // Members are built in declaration order: local_ uses sink_, and player_ uses state_, local_ and
  // relay_, so each of these must stay declared after the members it uses.
  macro::LocalPlaybackOutput local_{&sink_};
  app::DeviceRelayOutput relay_;
  // The lambda reads isStore_ each time it is called, so the player sees the value set in the
  // constructor.
  macro::SoftwareMacroPlayer player_{
      state_, macro::PlaybackOutputs{&local_, &relay_, [this] { return isStore_ != 0; }},
      [] { return macro::RandomDelaySettings{}; }};
  device::MacroSendThd sender_{queue_, slotMap_, window_};
  std::unique_ptr<device::DevResponse> listener_;
};

}  // namespace pelmora::bench
