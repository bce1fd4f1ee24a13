#pragma once
// What the device thread of the sound-reactive lighting sends: one step of
// sound mode 2 (level bar), 3 (alternating flash) or 4 (speed by loudness),
// and the restore of the profile's own lighting at the end. Single-threaded;
// the reports and waits go through StepOutput, so the schedule a step asks
// for can be checked without a clock.

#include <array>
#include <chrono>

#include "device/commands.h"
#include "profile/sound_wave.h"

namespace pelmora::sound {

class StepOutput {
 public:
  virtual ~StepOutput() = default;
  // Sends one report. False when it was not sent because the worker stops.
  virtual bool Send(const device::Report& report) = 0;
  // Waits; false (early) once the worker is told to stop.
  virtual bool Wait(std::chrono::milliseconds duration) = 0;
  // Waits the whole time, stopping or not (the device protocol's delays).
  virtual void Hold(std::chrono::milliseconds duration) = 0;
  virtual bool Stopping() const = 0;
};

class ModeSteps {
 public:
  static constexpr int kMinMode = 2;
  static constexpr int kMaxMode = 4;

  explicit ModeSteps(StepOutput& out) : out_(out) {}

  // LED_NUM of the mouse's capability file.
  void SetLedCount(int ledCount) { ledCount_ = ledCount; }
  // A fresh copy of the page's lighting. Every DPI level's three scratch
  // values become its gear, until a colour step overwrites them.
  void SetLighting(const profile::SoundLightingCopy& lighting);

  // Modes 2 and 4 step once per pace tick; mode 3 steps continuously (its
  // own waits pace it); other modes send nothing.
  static bool WaitsForPace(int mode) { return mode != 3; }
  // One step of `mode` for the current band and the newest level.
  void Step(int mode, int band, int newestLevel);
  // The profile's lighting back: the current level's colour from its
  // scratch values, the profile's lighting mode (from the latest copy),
  // 100 ms, save and end.
  void Restore(const profile::SoundLightingCopy& latest);

  const device::Report& LastReport() const { return report_; }

 private:
  struct Effect {
    int p1 = 127;
    int effect = 0;
    int speed = 0;
    int direction = 0;
    int p8 = 0;
    int brightness = 0;
    int p11 = 0x3FFF;
    int symmetry = 0;
  };

  void LevelBar(int band, int newestLevel);
  void AlternatingFlash(int band);
  void SpeedByLoudness(int band);
  void ColourStep(int mode);

  bool SendEffect(const Effect& e);
  bool SendDpiColour(int level, int a, int b, int c);
  bool SendMemory(uint8_t subOp);
  bool Wait(int ms) { return out_.Wait(std::chrono::milliseconds(ms)); }

  StepOutput& out_;
  int ledCount_ = 0;
  profile::SoundLightingCopy lighting_;
  std::array<std::array<int, 3>, 6> scratch_{};
  int previousBand_ = 0;
  int cycle_ = 0;
  bool toggle_ = false;
  // One buffer for every report: the DPI colour report sets only bytes 0-3
  // and leaves 4-7 as the previous report left them.
  device::Report report_{device::kFeatureReportId};
};

}  // namespace pelmora::sound
