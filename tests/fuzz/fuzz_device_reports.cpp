// A faulty or hostile mouse: arbitrary input reports through the event
// listener's decoding, for any protocol family and any button assignment.
// Byte 0 picks the family, bytes 1-12 the buttons' assignment codes, the
// rest is a run of 8-byte reports. Each report leads to at most one window
// message and two queue entries, all for the listener's own row and code.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/dev_response.h"
#include "device/event_queue.h"
#include "device/slot_map.h"
#include "macro/play_flags.h"
#include "support/quiet_log.h"

using namespace pelmora::device;

namespace {

constexpr int kRow = 3;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Sink : EventSink {
  struct Message {
    int id;
    int64_t w, l;
  };
  std::vector<Message> messages;
  int locks = 0;
  void PostMessage(int id, int64_t w, int64_t l) override { messages.push_back({id, w, l}); }
  void SendMessage(int id, int64_t w, int64_t l) override { messages.push_back({id, w, l}); }
  void LockWorkstation() override { ++locks; }
};

struct Bindings : ButtonBindings {
  std::array<int, 12> codes{};
  std::optional<ButtonAssignment> Assignment(int, int button) override {
    if (button < 0 || button >= 12) std::abort();
    return ButtonAssignment{codes[static_cast<size_t>(button)], 0};
  }
  std::optional<pelmora::macro::MacroRecord> Record(int, int button, const ButtonAssignment&) override {
    if (button < 0 || button >= 12) std::abort();
    return pelmora::macro::MacroRecord{};
  }
};

// The model's capability: buttons 1-12 on device key slots 4-15, long hold
// switching lighting modes. Given from memory, as the file would give it.
DeviceFeature Capability() {
  DeviceFeature f;
  for (int b = 0; b < 12; ++b) f.KeyMap[static_cast<size_t>(b)] = b + 4;
  f.KeyNum = 12;
  f.DPI_LHOLD_LED_MODE_CHG_EN = 1;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmora::fuzz::QuietLog quiet;
  if (size < 13) return 0;
  Sink sink;
  EventQueue queue;
  SlotMap slots;
  std::array<int, kCapabilityButtons> keyMap{};
  for (int b = 0; b < kCapabilityButtons; ++b) keyMap[static_cast<size_t>(b)] = b + 4;
  slots.Set(keyMap);
  pelmora::macro::PlaybackState playback;
  Bindings bindings;
  for (size_t b = 0; b < 12; ++b) bindings.codes[b] = data[1 + b];
  DevResponseThreadIds ids;
  ListenTarget target;
  target.row = kRow;
  target.isStore = data[0] % 5;
  target.capability = Capability;
  DevResponse listener({&sink, &queue, &slots, &playback, &bindings, &ids}, target);

  std::atomic<bool> stop{false};
  for (size_t at = 13; at < size; at += 8) {
    const size_t length = std::min<size_t>(8, size - at);
    const uint8_t* report = data + at;
    const size_t messagesBefore = sink.messages.size();
    const size_t queuedBefore = queue.size();
    listener.Dispatch(report, length);
    Check(sink.messages.size() <= messagesBefore + 1 && queue.size() <= queuedBefore + 2);
    if (length < 3 || report[0] != 6) Check(sink.messages.size() == messagesBefore && queue.size() == queuedBefore);
    for (size_t i = messagesBefore; i < sink.messages.size(); ++i) {
      const Sink::Message& m = sink.messages[i];
      Check(m.l == kRow);
      Check(m.id == kMsgDpiLevel || m.id == kMsgProfile || m.id == kMsgLedMode || m.id == kMsgProgramFunction ||
            m.id == kMsgMedia);
      if (m.id == kMsgDpiLevel) Check(m.w >= 0 && m.w < 8);
    }
    while (queue.size() > queuedBefore) {
      const auto e = queue.Pop(stop);
      Check(e && e->row == kRow && e->code == report[1]);
    }
  }
  return 0;
}
