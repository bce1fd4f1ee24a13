/*
 * Builds the whole event path for the tests. Plug attaches an emulated mouse, opens its
 * configuration collection for writing and its event collection for reading, and fills a
 * ListenTarget. It also writes a DeviceFeature.ini under a temporary folder that maps page button
 * b to slot b + 3, and sets the same map in slotMap_. StartAll then runs MacroSendThd, the
 * software player and a DevResponse listener, all sharing one queue, slot map, playback state and
 * recording window through Context(). TearDown destroys the listener first, then stops the sender
 * and the player, and clears the current handle.
 */
#pragma once
// One emulated mouse with its two collections open, a capability file in a
// temporary folder, and the whole event path running: listener, queue,
// MacroSendThd, player with both outputs, a recording main window and a
// recording input sink.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "device/commands.h"
#include "device/dev_response.h"
#include "app/device_relay_output.h"
#include "device/macro_send_thd.h"
#include "macro/local_playback_output.h"
#include "macro/software_macro_player.h"
#include "sim/sim_bus.h"
#include "support/macro_builder.h"
#include "support/recording_input_sink.h"
#include "support/temp_dir.h"

namespace pelmora::device {

struct Message {
  bool sent = false;  // SendMessage rather than PostMessage
  int id = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
  bool operator==(const Message&) const = default;
};

// Lets gtest print a Message when an EXPECT_EQ on messages fails.
inline std::ostream& operator<<(std::ostream& os, const Message& m) {
  return os << (m.sent ? "send " : "post ") << m.id << " " << m.wParam << " " << m.lParam;
}

// Records window messages and lock requests under one mutex, since the listener and sender threads
// call it while the test thread reads.
class RecordingWindow : public EventSink {
 public:
  void PostMessage(int id, int64_t w, int64_t l) override { Add({false, id, w, l}); }
  void SendMessage(int id, int64_t w, int64_t l) override { Add({true, id, w, l}); }
  void LockWorkstation() override {
    std::lock_guard lock(mutex_);
    ++locks_;
  }
  std::vector<Message> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  int locks() const {
    std::lock_guard lock(mutex_);
    return locks_;
  }
  // Returns false if fewer than n messages arrived before the timeout; the predicate is checked
  // again under the lock on each wake-up.
  bool WaitCount(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return messages_.size() >= n; });
  }

 private:
  void Add(Message m) {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(m);
    }
    // Notifying after the lock is released lets waiters in WaitCount take it at once.
    cv_.notify_all();
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Message> messages_;
  int locks_ = 0;
};

class FakeBindings : public ButtonBindings {
 public:
  void Bind(int button, int keyValue, std::optional<macro::MacroRecord> record = std::nullopt,
            int leftValEn = 0) {
    std::lock_guard lock(mutex_);
    // A second Bind for the same button replaces the first.
    bindings_[button] = {ButtonAssignment{keyValue, leftValEn}, record};
  }
  // An unbound button yields a default ButtonAssignment rather than nullopt, so the code under
  // test sees every button as assigned; the first argument is ignored.
  std::optional<ButtonAssignment> Assignment(int, int button) override {
    std::lock_guard lock(mutex_);
    auto it = bindings_.find(button);
    if (it == bindings_.end()) return ButtonAssignment{};
    return it->second.first;
  }
  std::optional<macro::MacroRecord> Record(int, int button, const ButtonAssignment&) override {
    std::lock_guard lock(mutex_);
    auto it = bindings_.find(button);
    if (it == bindings_.end()) return std::nullopt;
    return it->second.second;
  }

 private:
  std::mutex mutex_;
  std::map<int, std::pair<ButtonAssignment, std::optional<macro::MacroRecord>>> bindings_;
};

class EventsTest : public ::testing::Test {
 protected:
  static constexpr int kRow = 2;
  // Page button b drives device key slot b + 3 (K1_MAP=3 ... K12_MAP=14).
  static int SlotOf(int button) { return button + 3; }

  void TearDown() override {
    listener_.reset();
    sender_.Stop();
    player_.Stop();
    SetCurrentHandle(nullptr);
  }

  void Plug(const std::string& model, bool longHold = false) {
    mouse_ = bus_.Plug(model);
    ASSERT_TRUE(mouse_);
    for (const auto& c : bus_.Enumerate()) {
      if (c.path != bus_.PathOf(mouse_)) continue;
      // Only this mouse's collections count; the configuration page is opened for writing and the
      // event page for reading, and the event page also gives the input report length.
      if (c.usagePage == hid::kUsagePageConfig) target_.hDevWr = bus_.Open(c, hid::Access::Write).handle;
      if (c.usagePage == hid::kUsagePageEvents) {
        target_.hDevRd = bus_.Open(c, hid::Access::Read).handle;
        target_.inputReportLength = c.inputReportLength;
      }
    }
    ASSERT_TRUE(target_.hDevWr && target_.hDevRd);
    SetCurrentHandle(target_.hDevWr);
    target_.row = kRow;
    target_.devType = 1;
    // A nonzero family selects the relay output in player_ below.
    target_.isStore = mouse_->model().family;
    target_.deviceFolder = dir_ / mouse_->model().devFolder;
    auto mouse = mouse_;
    // Captures this mouse rather than mouse_, so the check keeps following it after a later Plug
    // replaces mouse_.
    target_.exists = [mouse] { return mouse->plugged(); };
    WriteCapability(longHold);
    std::array<int, kCapabilityButtons> keyMap{};
    // Example: button 0 gets slot 3 and button 11 gets slot 14.
    for (int b = 0; b < kCapabilityButtons; ++b) keyMap[b] = SlotOf(b);
    slotMap_.Set(keyMap);  // the window's copy, which older families use
  }

  void WriteCapability(bool longHold) {
    std::filesystem::create_directories(target_.deviceFolder + "/Config");
    std::ofstream ini(target_.deviceFolder + "/Config/DeviceFeature.ini");
    ini << "[KEYMAP]\n";
    for (int b = 0; b < kCapabilityButtons; ++b) ini << "K" << b + 1 << "_MAP=" << SlotOf(b) << "\n";
    // The longHold switch sets only DPI_LHOLD_LED_MODE_CHG_EN; the other two long-hold options
    // stay 0.
    ini << "KeyNum=12\n[Config]\nDPI_LHOLD_CFG_CHG_EN=0\nDPI_LHOLD_LED_MODE_CHG_EN=" << (longHold ? 1 : 0)
        << "\nDPI_LHOLD_LED_ONOFF_EN=0\n";
  }

  // Every listener built from this shares the fixture's window, queue, slot map, playback state,
  // bindings and thread ids.
  EventContext Context() { return {&window_, &queue_, &slotMap_, &state_, &bindings_, &threadIds_}; }

  void StartAll() {
    sender_.Start();
    player_.Start();
    listener_ = std::make_unique<DevResponse>(Context(), target_);
    listener_->Start();
  }

  bool WaitRuns(uint64_t n) { return player_.WaitRuns(n, std::chrono::seconds(10)); }

  std::vector<std::string> Relayed() const {
    std::vector<std::string> out;
    // rfind at position 0 is a prefix test, so only lines starting with key, buttons or move are
    // kept.
    for (const auto& line : mouse_->Emitted())
      if (line.rfind("key", 0) == 0 || line.rfind("buttons", 0) == 0 || line.rfind("move", 0) == 0)
        out.push_back(line);
    return out;
  }

  testing::TempDir dir_;
  sim::SimBus bus_;
  std::shared_ptr<sim::EmulatedMouse> mouse_;
  ListenTarget target_;

  RecordingWindow window_;
  FakeBindings bindings_;
  EventQueue queue_;
  SlotMap slotMap_;
  DevResponseThreadIds threadIds_;
  macro::PlaybackState state_;
  testing::RecordingInputSink inputSink_;
  macro::LocalPlaybackOutput local_{&inputSink_};
  app::DeviceRelayOutput relay_;
  // The chooser lambda reads target_ on each call, so a later Plug switches outputs without
  // rebuilding the player.
  macro::SoftwareMacroPlayer player_{
      state_, macro::PlaybackOutputs{&local_, &relay_, [this] { return target_.isStore != 0; }},
      [] { return macro::RandomDelaySettings{}; }};
  // Declared after the members it uses, so they are constructed before it.
  MacroSendThd sender_{queue_, slotMap_, window_};
  std::unique_ptr<DevResponse> listener_;
};

}  // namespace pelmora::device
