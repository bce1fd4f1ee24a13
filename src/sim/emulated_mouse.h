#pragma once
// The device side of the vendor protocol: what a mouse of one of the shipped
// models does with the feature reports the program sends, and the input
// reports it emits when its buttons are pressed. Used by the emulated bus,
// by the hidraw backend's tests (behind a fake hidraw node) and by the
// demo mode.
//
// Thread-safe: the host side may send reports from one thread while a test
// presses buttons on another.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace pelmora::sim {

// One model the emulator can be. Mirrors a row of the shipped device list.
struct Model {
  std::string key;      // short name for --simulate=KEY
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string product;  // HID product string (the device list's DevName)
  int family = 4;       // IsStore: 0, 1, 3 or 4
  bool phoneLink = false;  // family 4: answers discovery with the phone-link signature
  std::string devFolder;
};

// The models of the shipped device list that the emulator offers.
const std::vector<Model>& Models();
const Model* FindModel(const std::string& key);

struct TraceEntry {
  enum class Direction { SetFeature, GetFeature, Input } direction;
  std::vector<uint8_t> bytes;
  int64_t micros;  // monotonic clock
};

// Protocol rules the firmware checks; each breach is counted.
struct Violations {
  int blockCrossesBoundary = 0;  // a staged block spans a multiple of 32
  int indexOutsideBlock = 0;     // staged index >= block length
  int programTooSoon = 0;        // 0x09 less than 4 ms after the last staged byte
  int endTooSoon = 0;            // 0x00 less than 12 ms after programming
  int Total() const { return blockCrossesBoundary + indexOutsideBlock + programTooSoon + endTooSoon; }
};

class EmulatedMouse {
 public:
  static constexpr size_t kMemorySize = 4096;

  explicit EmulatedMouse(Model model);

  const Model& model() const { return model_; }

  // Host side, configuration collection. False / -1 when unplugged or the
  // report is malformed (wrong id, wrong length).
  bool SetFeature(std::span<const uint8_t> report);
  int GetFeature(std::span<uint8_t> report);

  // Host side, event collection: waits up to timeoutMs (-1 forever) for
  // input report 6. Returns its length, 0 on timeout, -1 once unplugged.
  int ReadInput(std::span<uint8_t> buffer, int timeoutMs);
  bool HasInput() const;
  // Called (on the caller's thread of Press/Release) whenever an input
  // report is queued; lets a transport wake a poller.
  void SetInputListener(std::function<void()> listener);

  // Buttons: device key slot 1-14.
  void Press(int slot);
  void Release(int slot);
  // A DPI event reports the level in bits 0-2 of the state byte.
  void PressDpi(int slot, int level);
  void SetProfile(int profile);  // reported by the 8-byte get after a profile key

  void Unplug();  // every later call fails, blocked reads return -1
  bool plugged() const;

  // Inspection for tests and the command line.
  std::array<uint8_t, kMemorySize> Memory() const;  // active configuration
  uint16_t Stamp() const;                           // bytes 0x0F80-0x0F81
  Violations violations() const;
  // What the mouse emitted or did in reaction to relay, media and
  // older-family commands, one line each ("key 04 00 00 00 00 00", ...).
  std::vector<std::string> Emitted() const;
  std::vector<TraceEntry> Trace() const;
  bool WriteTrace(const std::string& path) const;

 private:
  // Implementation state lives in emulated_mouse.cpp.
  Model model_;
  mutable std::mutex mutex_;
  std::condition_variable inputCv_;
  std::deque<std::vector<uint8_t>> input_;
  std::function<void()> inputListener_;
  bool plugged_ = true;
};

}  // namespace pelmora::sim
