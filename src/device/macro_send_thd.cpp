/*
 * Runs a worker thread that pops device events until the queue's Pop yields nothing, turning each
 * into a sink message: DPI level for buttons, profile read from the device, lighting mode. Start
 * does nothing while a thread runs, Stop nothing when none does; Stop sets the flag and wakes the
 * queue before joining.
 */
#include "device/macro_send_thd.h"

#include <pthread.h>

#include <array>

#include "device/answers.h"
#include "device/commands.h"
#include "log/log.h"

namespace pelmora::device {

void MacroSendThd::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
  log::Info("MacroSendThd created");
}

void MacroSendThd::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  queue_.WakeAll();
  thread_.join();
}

void MacroSendThd::Loop() {
  pthread_setname_np(pthread_self(), "MacroSendThd");
  while (auto e = queue_.Pop(stop_)) Handle(*e);
}

void MacroSendThd::Handle(const DeviceEvent& e) {
  // Slot is code minus 240, so code 241 gives slot 1.
  const int slot = e.code - 240;
  switch (e.kind) {
    case DeviceEvent::kButton:
      if (e.code >= 241 && e.code <= 255) {
        // The value packs the low three bits of e.value with the button times 256; e.g. value 5 on
        // button 2 gives 517.
        if (auto b = slotMap_.Button(slot)) sink_.PostMessage(kMsgDpiLevel, (e.value & 7) + *b * 256, e.row);
      }
      break;
    case DeviceEvent::kProfile:
      if (e.code >= 241 && e.code <= 254) {
        std::array<uint8_t, 8> status{};
        if (!ReadFeature(e.handle, status)) {
          // Without the device's answer the profile is unknown; posting
          // profile 0 would switch the page to the wrong one.
          log::Warning("MacroSendThd: profile key on row %d, but the profile could not be read", e.row);
          break;
        }
        const int profile = DecodeProfile(status);
        if (auto b = slotMap_.Button(slot)) sink_.PostMessage(kMsgProfile, profile + *b * 256, e.row);
      }
      break;
    case DeviceEvent::kLedMode:
      if (e.code < 256) {
        std::array<uint8_t, 16> detail{};
        // A failed detail read is only logged; the lighting message is still sent, and only for
        // mice.
        if (!ReadFeature(e.handle, detail)) log::Warning("MacroSendThd: lighting event detail not read");
        if (e.isMouse) sink_.SendMessage(kMsgLedMode, slot, e.row);
      }
      break;
    default:
      log::Warning("MacroSendThd: unknown event kind %d dropped", e.kind);
      break;
  }
}

}  // namespace pelmora::device
