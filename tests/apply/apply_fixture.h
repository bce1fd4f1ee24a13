/*
 * Holds the fixture and helpers for the apply tests. ApplyTest plugs one emulated "gm1" mouse into
 * a simulated bus, opens its config handle and wraps that handle in a RecordingHandle, so every
 * feature report a job sends is kept with its result and time. A test builds an ApplyState
 * (usually from BaseSettings), turns it into an ApplyJob with Job, and runs it through Apply or an
 * ApplyThd. RecordingObserver collects progress and the outcome under its mutex. Afterwards
 * Decoded, At, MemoryRange and MacroStart read the mouse's memory back, and MakeMacro, Key, Dpi
 * and Led build the values the settings hold.
 */
#pragma once
// One emulated family-4 mouse on the emulated bus, written through the
// apply thread's body; what it holds is read back with the memory decoder.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "device/apply_thread.h"
#include "device/commands.h"
#include "device/family4/macro_region.h"
#include "device/mouse_apply4th.h"
#include "sim/config_decode.h"
#include "sim/sim_bus.h"
#include "support/emulated_mouse.h"

namespace pelmora::device {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Forwards to the emulated mouse and records every feature report the
// program tried to send, with its result (the mouse's own trace holds only
// those it accepted).
class RecordingHandle : public hid::Handle {
 public:
  struct Attempt {
    Bytes bytes;
    bool ok = false;
    Clock::time_point at;
  };
  explicit RecordingHandle(hid::HandlePtr inner) : inner_(std::move(inner)) {}
  // The report is forwarded first and recorded after, so `ok` is the inner result. The lock guards
  // only the list, because the test thread reads it while an apply thread appends.
  bool SetFeature(std::span<const uint8_t> report) override {
    bool ok = inner_->SetFeature(report);
    std::lock_guard<std::mutex> lock(mutex_);
    attempts_.push_back({Bytes(report.begin(), report.end()), ok, Clock::now()});
    return ok;
  }
  // Reads are forwarded without being recorded, so attempts() lists only the writes.
  int GetFeature(std::span<uint8_t> report) override { return inner_->GetFeature(report); }
  int ReadInput(std::span<uint8_t> buffer, int timeoutMs) override {
    return inner_->ReadInput(buffer, timeoutMs);
  }
  const hid::CollectionInfo& Info() const override { return inner_->Info(); }
  // Returns a copy taken under the lock, so callers can index it while writes go on.
  std::vector<Attempt> attempts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
  }

 private:
  hid::HandlePtr inner_;
  mutable std::mutex mutex_;
  std::vector<Attempt> attempts_;
};

class RecordingObserver : public ApplyObserver {
 public:
  // The value is stored under the lock, but the hook runs outside it, so a hook may unplug the
  // mouse without holding the observer's mutex.
  void OnProgress(int percent) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      progress.push_back(percent);
    }
    if (onProgress) onProgress(percent);
  }
  void OnRefused(const ApplyOutcome& outcome) override {
    std::lock_guard<std::mutex> lock(mutex);
    refused = outcome;
  }
  void OnFinished(const ApplyOutcome& outcome) override {
    std::lock_guard<std::mutex> lock(mutex);
    finished = outcome;
    finishedAt = Clock::now();
  }

  std::mutex mutex;
  std::function<void(int)> onProgress;
  std::vector<int> progress;
  std::optional<ApplyOutcome> refused;
  std::optional<ApplyOutcome> finished;
  Clock::time_point finishedAt;
};

struct Event {
  uint8_t state;
  uint8_t code;
  uint16_t x;
  uint16_t y;
  uint16_t delay;
};

// Fills the record's parallel arrays in event order and sets num to the number of events before
// Recount.
inline std::shared_ptr<macro::MacroRecord> MakeMacro(uint8_t rptType, uint16_t macRpt,
                                                     std::initializer_list<Event> events) {
  auto r = std::make_shared<macro::MacroRecord>();
  r->rptType = rptType;
  r->macRpt = macRpt;
  int i = 0;
  for (const Event& e : events) {
    r->macSta[i] = e.state;
    r->macVal[i] = e.code;
    r->extVal[i] = {e.x, e.y};
    r->macDly[i] = e.delay;
    ++i;
  }
  r->num = static_cast<uint16_t>(i);
  r->Recount();
  return r;
}

// A key, a DPI level and a lighting colour as the page hands them over.
inline SlotState Key(int value, int leftValEn, std::shared_ptr<const macro::MacroRecord> macro) {
  SlotState slot;
  slot.keyValue = value;
  slot.leftValEn = leftValEn;
  slot.macro = std::move(macro);
  return slot;
}
inline DpiState Dpi(bool enabled, int gear, uint32_t colour) {
  return {enabled, gear, ColourNibbles(colour)};
}
inline LedColourState Led(bool enabled, uint32_t colour) { return {enabled, ColourNibbles(colour)}; }

class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mouse_ = bus_.Plug("gm1");
    ASSERT_TRUE(mouse_);
    inner_ = sim::OpenConfigHandle(bus_, mouse_);
    ASSERT_TRUE(inner_);
    recorder_ = std::make_shared<RecordingHandle>(inner_);
    handle_ = recorder_;
  }

  // Device slots 1-12 hold plain functions, as page buttons 0-11 give them.
  static ApplyState BaseSettings() {
    ApplyState s;
    for (auto& profile : s.slots)
      for (int j = 0; j < kMappedButtons; ++j) profile[j].keyValue = j % 5 + 1;
    s.curProfile = 0;
    s.pollingCode = PollingCode(0);
    s.fireValue = 80;
    return s;
  }

  // The stamp is passed as the apply's random number; 0x1234 is the default whenever a test does
  // not care.
  ApplyJob Job(const ApplyState& settings, uint16_t stamp = 0x1234) const {
    ApplyJob job;
    job.family = 4;
    job.handle = handle_;
    job.currentHandle = handle_;
    job.apply.SetState(settings);
    job.apply.SetRandomNum(stamp);
    return job;
  }

  ApplyOutcome Apply(const ApplyState& settings, uint16_t stamp = 0x1234) {
    return RunApply(Job(settings, stamp), observer_);
  }

  nlohmann::json Decoded() const {
    // Memory() is taken once and kept in a local copy, which the decoder reads.
    auto memory = mouse_->Memory();
    return sim::DecodeConfiguration(memory);
  }

  uint8_t At(unsigned address) const { return mouse_->Memory()[address]; }

  Bytes MemoryRange(unsigned address, unsigned length) const {
    auto m = mouse_->Memory();
    return Bytes(m.begin() + address, m.begin() + address + length);
  }

  // Start address of a key's macro from its per-key entry.
  unsigned MacroStart(int profile, int slot) const {
    // slot is 1-based while the entry index is 0-based. Byte 5 is the low byte, and the low six
    // bits of byte 6 are the high byte, giving a 14-bit address: bytes 0x10 and 0x42 give 0x0210.
    unsigned e = PerKeyEntryAddress(profile, slot - 1);
    return At(e + 5) | (At(e + 6) & 0x3F) << 8;
  }

  sim::SimBus bus_;
  std::shared_ptr<sim::EmulatedMouse> mouse_;
  hid::HandlePtr inner_;
  std::shared_ptr<RecordingHandle> recorder_;
  // Jobs use handle_, which points at the recorder, so every write passes through it; inner_ stays
  // reachable underneath.
  hid::HandlePtr handle_;
  RecordingObserver observer_;
};

}  // namespace pelmora::device
