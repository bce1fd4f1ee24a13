#pragma once
// The device output path of software macros: every event becomes one relay
// report on the current device handle, and the device emits the input.

#include "device/commands.h"
#include "macro/playback_output.h"

namespace pelmora::app {

class DeviceRelayOutput : public macro::PlaybackOutput {
 public:
  void Play(const macro::MacroEvent& event, int yStep) override {
    relay_.Action(event.code, event.state, event.ext0, event.ext1 + yStep);
  }
  void ReleaseAll() override { relay_.Reset(); }
  const device::InputRelay& relay() const { return relay_; }

 private:
  device::InputRelay relay_;
};

}  // namespace pelmora::app
