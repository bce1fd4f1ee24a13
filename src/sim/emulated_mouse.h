#pragma once
// The device side of the vendor protocol: what a mouse of one of the shipped
// models does with the feature reports the program sends, and the input
// reports it emits when its buttons are pressed. Used by the emulated bus,
// by the hidraw backend's tests (behind a fake hidraw node) and by the
// demo mode.
//
// Thread-safe: the host side may send reports from one thread while a test
// presses buttons on another.
//
// Behaviour in brief:
// - Feature report 7 (8 bytes used; longer sets are accepted, the rest is
//   ignored). Command 0x18 is the memory protocol of family 4: 0x03 stages
//   byte i of a block, 0x09 programs the staged bytes, 0x05 latches a byte
//   for the next get, 0x10 saves (the programmed memory becomes the active
//   configuration), 0x00 ends and drops bytes staged but not programmed.
//   Every other command is recorded in Emitted().
// - Gets of report 7 (8 to 32 bytes) answer the status/identity block:
//   byte 1 the latched memory byte, byte 6 bits 2-3 the current profile,
//   bytes 14-18 the family's identity.
// - Input report 6 is 8 bytes: [6, slot + 240, state, 0...].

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
  std::string key;  // short name for --simulate=KEY
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string product;     // HID product string (the device list's DevName)
  int family = 4;          // IsStore: 0, 1, 3 or 4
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
  int indexOutsideBlock = 0;     // staged or read index >= block length
  int programTooSoon = 0;        // 0x09 less than 4 ms after the last staged byte
  int endTooSoon = 0;            // 0x00 less than 12 ms after programming
  int outsideMemory = 0;         // a staged, programmed or read address beyond 4 KiB
  int Total() const {
    return blockCrossesBoundary + indexOutsideBlock + programTooSoon + endTooSoon + outsideMemory;
  }
};

// Injected transfer faults, for tests of the host's failure paths.
struct Faults {
  bool failGets = false;   // every get fails
  int shortGet = 0;        // > 0: gets answer only this many bytes
  int failSetsAfter = -1;  // >= 0: that many more sets succeed, later ones fail
  int unplugAfterSets = -1;  // >= 0: that many more sets succeed, then the mouse is pulled out
  int corruptAddress = -1;   // >= 0: programming stores this byte with its bits flipped
  bool corruptOnce = false;  // only the next programming of that byte goes wrong
};

// Faults from text, for the command line: comma-separated items
// "fail-gets", "short-get=N", "fail-sets-after=N", "unplug-after=N",
// "corrupt=ADDR", "corrupt-once=ADDR" (numbers decimal or 0x hex).
bool ParseFaults(const std::string& spec, Faults& out, std::string& error);

class EmulatedMouse {
 public:
  static constexpr size_t kMemorySize = 4096;
  static constexpr uint8_t kFeatureReportId = 7;
  static constexpr uint8_t kInputReportId = 6;
  static constexpr size_t kCommandLength = 8;         // bytes of a feature report that carry meaning
  static constexpr size_t kFeatureReportLength = 32;  // longest get (identity)
  static constexpr size_t kInputReportLength = 8;
  static constexpr int kMinSlot = 1;
  static constexpr int kMaxSlot = 14;

  explicit EmulatedMouse(Model model);

  const Model& model() const { return model_; }

  // Host side, configuration collection. False / -1 when unplugged or the
  // report is malformed (wrong id, too short). GetFeature fills
  // min(size, 32) bytes and returns that count.
  bool SetFeature(std::span<const uint8_t> report);
  int GetFeature(std::span<uint8_t> report);

  // Host side, event collection: waits up to timeoutMs (-1 forever) for
  // input report 6. Returns its length, 0 on timeout, -1 once unplugged or
  // when the buffer cannot hold a report (the report then stays queued).
  int ReadInput(std::span<uint8_t> buffer, int timeoutMs);
  bool HasInput() const;
  // Called whenever an input report is queued and once on unplug, on the
  // thread that caused it, without the mouse's lock held; lets a transport
  // wake a poller.
  void SetInputListener(std::function<void()> listener);

  // Buttons: device key slot 1-14; false (nothing emitted) for another slot
  // or an unplugged mouse.
  bool Press(int slot);
  bool Release(int slot);
  // A DPI event reports the level in bits 0-2 of the state byte, in the
  // press and in the release that follows it.
  bool PressDpi(int slot, int level);
  void SetProfile(int profile);  // 0-3; reported by the 8-byte get after a profile key
  int profile() const;

  void Unplug();  // every later call fails, blocked reads return -1
  bool plugged() const;

  void SetFaults(Faults faults);

  // Memory kept from an earlier run: becomes both the active and the
  // programmed memory.
  void LoadMemory(const std::array<uint8_t, kMemorySize>& memory);
  // Called with the new active memory whenever the firmware saves (0x10),
  // under the mouse's lock (saves stay in order); it must not call the mouse.
  void SetSaveListener(std::function<void(const std::array<uint8_t, kMemorySize>&)> listener);

  // Inspection for tests and the command line.
  std::array<uint8_t, kMemorySize> Memory() const;      // active configuration (as of the last save)
  std::array<uint8_t, kMemorySize> Programmed() const;  // what the memory reads return
  uint16_t Stamp() const;  // bytes 0x0F80-0x0F81 of the programmed memory, as a stamp read sees them
  Violations violations() const;
  // What the mouse emitted or did in reaction to relay, media, lighting and
  // older-family commands, one line each:
  //   "key 04 00 00 00 00 00"  keys held (0x15)
  //   "buttons FE"             mouse button state, set bit = released (0x16)
  //   "move -5 3"              relative movement (0x0B)
  //   "consumer 00E9"          consumer-control usage (0x17)
  //   "dpi|assign|ledblock|setting|ledmode|ledcolor|ledprelude XX XX XX XX XX XX"
  //                            commands 0x09 0x10 0x11 0x12 0x13 0x14 0x1C with bytes 2-7
  //   "unknown CC XX XX XX XX XX XX"  any other command (and 0x18 on older families)
  std::vector<std::string> Emitted() const;
  std::vector<TraceEntry> Trace() const;
  // One line per report: "<micros> set|get|input <hex bytes>". Atomic rewrite.
  bool WriteTrace(const std::string& path) const;
  std::string TraceText() const;

 private:
  using Clock = std::chrono::steady_clock;

  void HandleMemoryCommand(std::span<const uint8_t> r, Clock::time_point now);
  void RecordCommand(std::span<const uint8_t> r);
  bool QueueInput(int slot, uint8_t state);
  void Emit(std::string line);
  void AddTrace(TraceEntry::Direction direction, std::span<const uint8_t> bytes, Clock::time_point now);
  bool AddressInMemory(unsigned address);

  Model model_;
  mutable std::mutex mutex_;
  std::condition_variable inputCv_;
  std::deque<std::vector<uint8_t>> input_;
  std::function<void()> inputListener_;
  std::function<void(const std::array<uint8_t, kMemorySize>&)> saveListener_;
  bool plugged_ = true;
  Faults faults_;

  std::array<uint8_t, kMemorySize> programmed_{};
  std::array<uint8_t, kMemorySize> active_{};

  // The block being staged.
  struct Staging {
    bool open = false;
    unsigned start = 0;
    unsigned length = 0;
    std::array<uint8_t, 256> data{};
    std::array<bool, 256> present{};
    Clock::time_point lastStaged{};
  } staging_;
  bool programPending_ = false;  // programmed, not yet ended
  Clock::time_point programmedAt_{};
  uint8_t latched_ = 0;  // byte selected by the last 0x05

  int profile_ = 0;
  std::array<int, kMaxSlot + 1> dpiLevelHeld_{};  // level + 1 while a DPI key is held, else 0

  Violations violations_;
  // Both logs keep the newest entries only, so a long demo session stays small.
  static constexpr size_t kLogLimit = 200000;
  std::deque<std::string> emitted_;
  std::deque<TraceEntry> trace_;
};

}  // namespace pelmora::sim
