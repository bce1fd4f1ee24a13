/*
 * Sends macro events to the local system as key scans, button presses and relative moves. held_
 * remembers which output keys Play pressed, so ReleaseAll can let them go.
 */
#include "macro/local_playback_output.h"

#include "log/log.h"
#include "macro/mac_vk_and_text.h"

namespace pelmora::macro {
namespace {

// Reports whether an output key is one of the three button codes and, if so, which button it
// stands for.
bool IsButton(int key, platform::MouseButton* button) {
  switch (key) {
    case LocalPlaybackOutput::kLeft:
      *button = platform::MouseButton::Left;
      return true;
    case LocalPlaybackOutput::kRight:
      *button = platform::MouseButton::Right;
      return true;
    case LocalPlaybackOutput::kMiddle:
      *button = platform::MouseButton::Middle;
      return true;
    default:
      return false;
  }
}

}  // namespace

int LocalPlaybackOutput::OutputKey(uint8_t code) {
  switch (code) {
    case kCodeLeftButton:
      return kLeft;
    case kCodeMiddleButton:
      return kMiddle;
    case kCodeRightButton:
      return kRight;
    case kCodeXY:
      return kMove;
    default:
      break;
  }
  // Other codes from 240 up produce no output. Keyboard usages that HidToScan does not know also
  // map to 0, and Play drops them.
  if (code >= 240) return 0;  // DPI, LED, wheel, media, delay: nothing to send
  return static_cast<int>(MacVkAndText::HidToScan(code));
}

void LocalPlaybackOutput::Play(const MacroEvent& event, int yStep) {
  const int key = OutputKey(event.code);
  if (key == 0) return;
  // held_ changes before sending, even when there is no sink; any state other than a press removes
  // the key.
  if (event.state == kStatePress)
    held_.insert(key);
  else
    held_.erase(key);
  SendLocal(key, event.state, event.ext0, event.ext1, yStep);
}

void LocalPlaybackOutput::ReleaseAll() {
  // held_ is moved out and cleared first, so it ends up empty and each key gets exactly one
  // release with no move offsets.
  const std::set<int> held = std::move(held_);
  held_.clear();
  for (int key : held) SendLocal(key, kStateRelease, 0, 0, 0);
}

void LocalPlaybackOutput::SendLocal(int key, int state, int x, int y, int yStep) {
  if (!sink_) {
    // The warning is logged only at the first dropped event.
    if (!warned_) log::Warning("software macro: no input backend, local events are dropped");
    warned_ = true;
    return;
  }
  platform::MouseButton button{};
  if (IsButton(key, &button)) {
    // Never repeat a press or release the system already has, so a run
    // cannot leave a physical button inverted.
    if (state == kStatePress && !sink_->IsButtonDown(button)) sink_->Button(button, true);
    if (state == kStateRelease && sink_->IsButtonDown(button)) sink_->Button(button, false);
    return;
  }
  if (key == kMove) {
    // yStep is added before the sign is applied. Example: with x 5, y 2 and yStep 1, state 3 moves
    // by (-5, 3) and state 6 moves by (5, -3).
    const int v = y + yStep;
    switch (state) {
      case 3:
        sink_->Move(-x, v);
        break;
      case 4:
        sink_->Move(-x, -v);
        break;
      case 5:
        sink_->Move(x, v);
        break;
      case 6:
        sink_->Move(x, -v);
        break;
      default:
        break;
    }
    return;
  }
  // Only the press and release states send a key; any other state is ignored.
  if (state == kStatePress) sink_->KeyScan(static_cast<uint32_t>(key), true);
  if (state == kStateRelease) sink_->KeyScan(static_cast<uint32_t>(key), false);
}

}  // namespace pelmora::macro
