#pragma once
// Where a software macro's events go: the operating system's input (local
// path) or the mouse itself through the input relay (device path).

#include <functional>

#include "macro/macro_record.h"

namespace pelmora::macro {

class PlaybackOutput {
 public:
  virtual ~PlaybackOutput() = default;
  // One event; yStep is the extra vertical distance (0 when disabled).
  virtual void Play(const MacroEvent& event, int yStep) = 0;
  // End of a run: release every key and button the run left down.
  virtual void ReleaseAll() = 0;
};

struct PlaybackOutputs {
  PlaybackOutput* local = nullptr;
  PlaybackOutput* device = nullptr;
  // Asked per event: true when the current device emits the input itself
  // (its "IsStore" is not 0).
  std::function<bool()> useDevice;
};

}  // namespace pelmora::macro
