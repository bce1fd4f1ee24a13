/*
 * Emulates a mouse behind HID feature and input reports for tests. SetFeature and GetFeature stand
 * in for the device: family-4 memory commands stage bytes, program them into a working copy, and a
 * save copies that copy to active memory and hands it to the save listener, while other commands
 * become text lines in a capped log. Press, PressDpi and Release queue input reports that
 * ReadInput hands out through a condition variable. State is guarded by mutex_; input listeners
 * run after it is released, the save listener while it is held.
 */
#include "sim/emulated_mouse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/atomic_file.h"

namespace pelmora::sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kCmdMemory = 0x18;
constexpr uint8_t kSubStage = 0x03;
constexpr uint8_t kSubProgram = 0x09;
constexpr uint8_t kSubSelect = 0x05;
constexpr uint8_t kSubSave = 0x10;
constexpr uint8_t kSubEnd = 0x00;

// Minimum gaps the emulator expects: programming at least 4 ms after the last staged byte, and an
// end command at least 12 ms after programming. Shorter gaps are counted as violations, not
// refused.
constexpr auto kProgramDelay = std::chrono::milliseconds(4);
constexpr auto kEndDelay = std::chrono::milliseconds(12);
// A staged block may not cross a 32-byte boundary: start 30 with length 4 reaches 34 and is
// counted.
constexpr unsigned kBoundary = 32;
// Top bit of an input report's state byte marks a release; the low three bits carry a held DPI
// level.
constexpr uint8_t kReleasedBit = 0x80;

int64_t Micros(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    // buf fits a space, two hex digits and the terminator; only the first byte has no leading
    // space.
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    out += buf;
  }
  return out;
}

// Commands of other families are logged by name and otherwise ignored.
const char* OlderFamilyName(uint8_t command) {
  switch (command) {
    case 0x09:
      return "dpi";
    case 0x10:
      return "assign";
    case 0x11:
      return "ledblock";
    case 0x12:
      return "setting";
    case 0x13:
      return "ledmode";
    case 0x14:
      return "ledcolor";
    case 0x1C:
      return "ledprelude";
    default:
      return nullptr;
  }
}

// The status block that every get of report 7 is cut from. Bytes 14-18
// carry the identity that discovery checks per family.
std::array<uint8_t, EmulatedMouse::kFeatureReportLength> StatusBlock(const Model& model, uint8_t latched,
                                                                     int profile) {
  std::array<uint8_t, EmulatedMouse::kFeatureReportLength> b{};
  b[0] = EmulatedMouse::kFeatureReportId;
  // Byte 1 answers with the byte chosen by the last select command, and byte 6 holds the profile
  // in bits 2-3.
  b[1] = latched;
  b[2] = static_cast<uint8_t>(model.pid & 0xFF);
  b[6] = static_cast<uint8_t>((profile & 3) << 2);
  b[14] = 0x01;  // firmware revision
  switch (model.family) {
    case 4:
      b[15] = 0x10;
      b[16] = 0x04;
      // A phone-link model answers with a different byte 3, sets bit 0 of byte 6 and fills bytes
      // 17-18.
      if (model.phoneLink) {
        b[3] = 0x08;
        b[6] |= 0x01;
        b[17] = 0x5A;
        b[18] = 0xA5;
      } else {
        b[3] = 0x02;
      }
      break;
    case 3:
      b[16] = 0x03;
      break;
    default:  // families 0 and 1 answer byte 16 = 0
      break;
  }
  return b;
}

}  // namespace

EmulatedMouse::EmulatedMouse(Model model) : model_(std::move(model)) {}

bool EmulatedMouse::SetFeature(std::span<const uint8_t> report) {
  const auto now = Clock::now();
  {
    std::lock_guard lock(mutex_);
    if (!plugged_) return false;
    // A count of 0 acts, a positive count is used up one set at a time, and a negative count never
    // acts. With unplugAfterSets 3, three sets arrive and the fourth unplugs; with failSetsAfter 2
    // the third set fails untraced, though it still uses up an unplug count.
    if (faults_.unplugAfterSets != 0) {
      if (faults_.unplugAfterSets > 0) --faults_.unplugAfterSets;
      if (faults_.failSetsAfter == 0) return false;
      if (faults_.failSetsAfter > 0) --faults_.failSetsAfter;
      AddTrace(TraceEntry::Direction::SetFeature, report, now);
      // The report is traced before it is checked, so a short or wrongly numbered report shows in
      // the trace yet fails; only the first kCommandLength bytes are read.
      if (report.size() < kCommandLength || report[0] != kFeatureReportId) return false;
      if (report[1] == kCmdMemory && model_.family == 4)
        HandleMemoryCommand(report.first(kCommandLength), now);
      else
        RecordCommand(report.first(kCommandLength));
      return true;
    }
  }
  // Pulled out by a fault: the report never arrives.
  Unplug();
  return false;
}

int EmulatedMouse::GetFeature(std::span<uint8_t> report) {
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  // While unplugged or under fail-gets the whole get fails; otherwise the caller's first byte must
  // already name the feature report.
  if (!plugged_ || faults_.failGets) return -1;
  if (report.size() < kCommandLength || report[0] != kFeatureReportId) return -1;
  size_t n = std::min(report.size(), kFeatureReportLength);
  // short-get trims the copy: with 5, five bytes are written and 5 is returned, and the rest of
  // the buffer is left as it was.
  if (faults_.shortGet > 0) n = std::min(n, static_cast<size_t>(faults_.shortGet));
  // Built anew for each get, so it shows the latched byte and profile of that moment.
  const auto block = StatusBlock(model_, latched_, profile_);
  std::copy_n(block.begin(), n, report.begin());
  AddTrace(TraceEntry::Direction::GetFeature, report.first(n), now);
  return static_cast<int>(n);
}

bool EmulatedMouse::AddressInMemory(unsigned address) {
  if (address < kMemorySize) return true;
  ++violations_.outsideMemory;
  return false;
}

void EmulatedMouse::HandleMemoryCommand(std::span<const uint8_t> r, Clock::time_point now) {
  const uint8_t sub = r[2];
  // Byte 3 is the index in the block, bytes 4-5 the little-endian start, byte 6 the data and byte
  // 7 the length less one, so lengths run 1-256.
  const unsigned index = r[3];
  const unsigned start = r[4] | (r[5] << 8);
  const unsigned length = r[7] + 1u;
  switch (sub) {
    case kSubStage: {
      // A stage for another block, or with none open, drops whatever was staged; repeated stages
      // of the same block add bytes, and the boundary and memory checks run once per block.
      if (!staging_.open || staging_.start != start || staging_.length != length) {
        staging_ = Staging{};
        staging_.open = true;
        staging_.start = start;
        staging_.length = length;
        if (start % kBoundary + length > kBoundary) ++violations_.blockCrossesBoundary;
        if (start + length > kMemorySize) ++violations_.outsideMemory;
      }
      staging_.lastStaged = now;
      if (index >= length) {
        ++violations_.indexOutsideBlock;
        break;
      }
      staging_.data[index] = r[6];
      staging_.present[index] = true;
      break;
    }
    case kSubProgram: {
      if (staging_.open) {
        if (now - staging_.lastStaged < kProgramDelay) ++violations_.programTooSoon;
        // Only bytes actually staged are written; the rest of the block keeps its earlier
        // programmed value, and addresses past memory are skipped.
        for (unsigned i = 0; i < staging_.length; ++i) {
          const unsigned address = staging_.start + i;
          if (!staging_.present[i] || address >= kMemorySize) continue;
          uint8_t byte = staging_.data[i];
          // The corrupt fault stores the inverted byte; corrupt-once clears the address after its
          // first hit, so a retry writes the right value.
          if (static_cast<int>(address) == faults_.corruptAddress) {
            byte = static_cast<uint8_t>(~byte);
            if (faults_.corruptOnce) faults_.corruptAddress = -1;
          }
          programmed_[address] = byte;
        }
      }
      // Marked as programmed even with nothing staged, and the end command times itself from this
      // moment.
      staging_ = Staging{};
      programPending_ = true;
      programmedAt_ = now;
      break;
    }
    case kSubSelect: {
      // Cleared first, so a bad index or address answers the next get with 0 in byte 1.
      latched_ = 0;
      if (index >= length) {
        ++violations_.indexOutsideBlock;
        break;
      }
      if (AddressInMemory(start + index)) latched_ = programmed_[start + index];
      break;
    }
    case kSubSave:
      // Only a save makes programmed bytes the active memory; the listener is called while mutex_
      // is still held by SetFeature.
      active_ = programmed_;
      if (saveListener_) saveListener_(active_);
      break;
    case kSubEnd:
      // The pending flag makes only the first end after a program command subject to the 12 ms
      // check.
      if (programPending_ && now - programmedAt_ < kEndDelay) ++violations_.endTooSoon;
      programPending_ = false;
      // Bytes staged but never programmed are dropped.
      staging_ = Staging{};
      break;
    default:
      Emit("unknown " + Hex(r.subspan(1)));
      break;
  }
}

void EmulatedMouse::RecordCommand(std::span<const uint8_t> r) {
  char line[64];
  switch (r[1]) {
    case 0x15:
      Emit("key " + Hex(r.subspan(2)));
      return;
    case 0x16:
      // Only r[3] is logged as the button byte; r[2] is ignored.
      std::snprintf(line, sizeof line, "buttons %02X", r[3]);
      break;
    case 0x0B: {
      // Move offsets are big-endian and signed, unlike the memory fields: 0xFF 0xFE gives -2.
      const int dx = static_cast<int16_t>((r[2] << 8) | r[3]);
      const int dy = static_cast<int16_t>((r[4] << 8) | r[5]);
      std::snprintf(line, sizeof line, "move %d %d", dx, dy);
      break;
    }
    case 0x17:
      std::snprintf(line, sizeof line, "consumer %04X", (r[2] << 8) | r[3]);
      break;
    default:
      if (const char* name = OlderFamilyName(r[1]))
        Emit(std::string(name) + " " + Hex(r.subspan(2)));
      else
        Emit("unknown " + Hex(r.subspan(1)));
      return;
  }
  Emit(line);
}

int EmulatedMouse::ReadInput(std::span<uint8_t> buffer, int timeoutMs) {
  std::unique_lock lock(mutex_);
  // Wakes on input or unplug; a negative timeout waits without limit, and a timeout with nothing
  // queued returns 0.
  auto ready = [this] { return !input_.empty() || !plugged_; };
  if (timeoutMs < 0)
    inputCv_.wait(lock, ready);
  else
    inputCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  // Unplug wins over queued input, which Unplug clears anyway.
  if (!plugged_) return -1;
  if (input_.empty()) return 0;
  const auto& front = input_.front();
  // A buffer too small for the front report gives -1 and leaves that report queued.
  if (buffer.size() < front.size()) return -1;
  std::copy(front.begin(), front.end(), buffer.begin());
  const int n = static_cast<int>(front.size());
  input_.pop_front();
  return n;
}

bool EmulatedMouse::HasInput() const {
  std::lock_guard lock(mutex_);
  return !input_.empty();
}

void EmulatedMouse::SetInputListener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  inputListener_ = std::move(listener);
}

bool EmulatedMouse::QueueInput(int slot, uint8_t state) {
  const auto now = Clock::now();
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    if (!plugged_) return false;
    std::vector<uint8_t> report(kInputReportLength, 0);
    report[0] = kInputReportId;
    // Byte 1 carries the slot offset by 240, truncated to a byte.
    report[1] = static_cast<uint8_t>(slot + 240);
    report[2] = state;
    AddTrace(TraceEntry::Direction::Input, report, now);
    input_.push_back(std::move(report));
    // The listener is copied under the lock and called after it is released, so it may call back
    // into the mouse, for example ReadInput.
    listener = inputListener_;
  }
  inputCv_.notify_all();
  if (listener) listener();
  return true;
}

bool EmulatedMouse::Press(int slot) {
  if (slot < kMinSlot || slot > kMaxSlot) return false;
  {
    std::lock_guard lock(mutex_);
    // Clearing the held level makes a later Release send plain 0x80.
    dpiLevelHeld_[slot] = 0;
  }
  return QueueInput(slot, 0);
}

bool EmulatedMouse::PressDpi(int slot, int level) {
  if (slot < kMinSlot || slot > kMaxSlot) return false;
  const uint8_t bits = static_cast<uint8_t>(level & 7);
  {
    std::lock_guard lock(mutex_);
    // Stored as level + 1 so 0 means none held; only the low three bits count, so level 9 sends
    // state 1.
    dpiLevelHeld_[slot] = bits + 1;
  }
  return QueueInput(slot, bits);
}

bool EmulatedMouse::Release(int slot) {
  if (slot < kMinSlot || slot > kMaxSlot) return false;
  uint8_t state = kReleasedBit;
  {
    std::lock_guard lock(mutex_);
    // Release repeats the held level with the release bit: after PressDpi(slot, 5) it sends 0x85.
    if (dpiLevelHeld_[slot] > 0) state |= static_cast<uint8_t>(dpiLevelHeld_[slot] - 1);
    dpiLevelHeld_[slot] = 0;
  }
  return QueueInput(slot, state);
}

void EmulatedMouse::SetProfile(int profile) {
  std::lock_guard lock(mutex_);
  // Profiles wrap into 0-3, so 5 becomes 1.
  profile_ = profile & 3;
}

int EmulatedMouse::profile() const {
  std::lock_guard lock(mutex_);
  return profile_;
}

void EmulatedMouse::Unplug() {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    // Only the first unplug clears input and wakes readers and the listener.
    if (!plugged_) return;
    plugged_ = false;
    input_.clear();
    listener = inputListener_;
  }
  inputCv_.notify_all();
  if (listener) listener();
}

bool EmulatedMouse::plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

bool ParseFaults(const std::string& spec, Faults& out, std::string& error) {
  Faults faults;
  size_t start = 0;
  // The <= lets a trailing comma give one last empty item, skipped like any other, so an empty
  // spec yields default Faults.
  while (start <= spec.size()) {
    size_t end = spec.find(',', start);
    if (end == std::string::npos) end = spec.size();
    const std::string item = spec.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string name = item.substr(0, eq);
    long value = -1;
    if (eq != std::string::npos) {
      const std::string text = item.substr(eq + 1);
      char* stop = nullptr;
      // Base 0 accepts decimal, 0x hex and leading-zero octal; the number must fill the text and
      // lie in 0-65535.
      value = std::strtol(text.c_str(), &stop, 0);
      if (text.empty() || *stop != '\0' || value < 0 || value > 0xFFFF) {
        error = "bad number in fault '" + item + "'";
        return false;
      }
    }
    const bool hasValue = eq != std::string::npos;
    // fail-gets takes no value and the others need one; corrupt addresses must lie inside memory.
    // A later item of the same kind overrides an earlier one, so "short-get=5,unplug-after=0x10"
    // sets 5 and 16.
    if (name == "fail-gets" && !hasValue) {
      faults.failGets = true;
    } else if (name == "short-get" && hasValue) {
      faults.shortGet = static_cast<int>(value);
    } else if (name == "fail-sets-after" && hasValue) {
      faults.failSetsAfter = static_cast<int>(value);
    } else if (name == "unplug-after" && hasValue) {
      faults.unplugAfterSets = static_cast<int>(value);
    } else if ((name == "corrupt" || name == "corrupt-once") && hasValue &&
               value < static_cast<long>(EmulatedMouse::kMemorySize)) {
      faults.corruptAddress = static_cast<int>(value);
      faults.corruptOnce = name == "corrupt-once";
    } else {
      error = "unknown fault '" + item + "'";
      return false;
    }
  }
  // out is changed only when every item parses.
  out = faults;
  return true;
}

void EmulatedMouse::SetFaults(Faults faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

void EmulatedMouse::LoadMemory(const std::array<uint8_t, kMemorySize>& memory) {
  std::lock_guard lock(mutex_);
  // Both copies are replaced, so Memory and Programmed agree right after a load.
  active_ = memory;
  programmed_ = memory;
}

void EmulatedMouse::SetSaveListener(std::function<void(const std::array<uint8_t, kMemorySize>&)> listener) {
  std::lock_guard lock(mutex_);
  saveListener_ = std::move(listener);
}

std::array<uint8_t, EmulatedMouse::kMemorySize> EmulatedMouse::Memory() const {
  std::lock_guard lock(mutex_);
  return active_;
}

std::array<uint8_t, EmulatedMouse::kMemorySize> EmulatedMouse::Programmed() const {
  std::lock_guard lock(mutex_);
  return programmed_;
}

uint16_t EmulatedMouse::Stamp() const {
  std::lock_guard lock(mutex_);
  // Read from the programmed copy, before any save, at the address DecodeConfiguration also uses
  // for its stamp.
  return static_cast<uint16_t>(programmed_[0x0F80] | (programmed_[0x0F81] << 8));
}

Violations EmulatedMouse::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

std::vector<std::string> EmulatedMouse::Emitted() const {
  std::lock_guard lock(mutex_);
  return {emitted_.begin(), emitted_.end()};
}

std::vector<TraceEntry> EmulatedMouse::Trace() const {
  std::lock_guard lock(mutex_);
  return {trace_.begin(), trace_.end()};
}

void EmulatedMouse::Emit(std::string line) {
  // Called with mutex_ held; the log keeps at most kLogLimit lines, dropping the oldest first.
  if (emitted_.size() >= kLogLimit) emitted_.pop_front();
  emitted_.push_back(std::move(line));
}

void EmulatedMouse::AddTrace(TraceEntry::Direction direction, std::span<const uint8_t> bytes,
                             Clock::time_point now) {
  // The trace is capped the same way, so a long session keeps only its most recent reports.
  if (trace_.size() >= kLogLimit) trace_.pop_front();
  trace_.push_back({direction, std::vector<uint8_t>(bytes.begin(), bytes.end()), Micros(now)});
}

bool EmulatedMouse::WriteTrace(const std::string& path) const {
  return platform::WriteFileAtomic(path, TraceText());
}

std::string EmulatedMouse::TraceText() const {
  std::string text;
  // Trace copies the entries under the lock, so formatting runs without holding it.
  for (const auto& e : Trace()) {
    const char* dir = e.direction == TraceEntry::Direction::SetFeature   ? "set"
                      : e.direction == TraceEntry::Direction::GetFeature ? "get"
                                                                         : "input";
    // Each line gives microseconds since the steady clock's epoch, set, get or input, and the
    // bytes in hex.
    text += std::to_string(e.micros) + " " + dir + " " + Hex(e.bytes) + "\n";
  }
  return text;
}

}  // namespace pelmora::sim
