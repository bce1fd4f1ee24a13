#pragma once
// "MacroSendThd": takes the listeners' queued events in order, completes
// them with a feature-report read where needed and hands them to the main
// window (2031 DPI level, 2032 profile, 2040 lighting mode). Sleeps on the
// queue; started once, stopped only at shutdown.

#include <atomic>
#include <thread>

#include "device/event_queue.h"
#include "device/event_sink.h"
#include "device/slot_map.h"

namespace pelmora::device {

class MacroSendThd {
 public:
  MacroSendThd(EventQueue& queue, SlotMap& slotMap, EventSink& sink)
      : queue_(queue), slotMap_(slotMap), sink_(sink) {}
  ~MacroSendThd() { Stop(); }
  MacroSendThd(const MacroSendThd&) = delete;
  MacroSendThd& operator=(const MacroSendThd&) = delete;

  void Start();
  void Stop();
  // Handles one entry (the loop's body).
  void Handle(const DeviceEvent& e);

 private:
  void Loop();

  EventQueue& queue_;
  SlotMap& slotMap_;
  EventSink& sink_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace pelmora::device
