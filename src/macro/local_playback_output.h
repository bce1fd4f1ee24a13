#pragma once
// The local output path: macro events become keyboard and mouse input of
// the operating system through a platform::InputSink. Keys go HID usage ->
// set-1 scan code here; the sink turns the scan code into its own numbers.
// Keeps the set of keys and buttons pressed and not yet released.

#include <set>

#include "macro/playback_output.h"
#include "platform/input_sink.h"

namespace pelmora::macro {

class LocalPlaybackOutput : public PlaybackOutput {
 public:
  // Output key codes of the mouse buttons (scan-code pseudo codes).
  static constexpr int kLeft = 240;
  static constexpr int kRight = 241;
  static constexpr int kMiddle = 242;
  static constexpr int kMove = 246;

  // sink may be null: events are then dropped (logged once).
  explicit LocalPlaybackOutput(platform::InputSink* sink) : sink_(sink) {}

  void Play(const MacroEvent& event, int yStep) override;
  void ReleaseAll() override;

  const std::set<int>& held() const { return held_; }

  // The output key of an event code: 240/242/241 for the buttons 241/242/243,
  // 246 for a move, the scan code of a keyboard usage, else 0.
  static int OutputKey(uint8_t code);

 private:
  void SendLocal(int key, int state, int x, int y, int yStep);

  platform::InputSink* sink_;
  std::set<int> held_;
  bool warned_ = false;
};

}  // namespace pelmora::macro
