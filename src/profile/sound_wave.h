#pragma once
// What the mouse page needs of the sound-reactive lighting worker. The page
// holds a pointer to it; a null pointer means this build or this machine has
// no such worker, and the page answers the sound tab with the "SoundWarn" box.

#include <array>

namespace pelmora::profile {

// The page's lighting as the worker reads it: refreshed by the page whenever
// its lighting or DPI settings change and whenever the worker asks (2062).
struct SoundLightingCopy {
  int currentDpi = 0;              // cruseldpi: the active DPI level, 0-5
  std::array<int, 6> dpiLevels{};  // the six DPI levels (gear values)
  int colourEnableMask = 0;        // bit n set: colour slot n enabled
  int mode = 0;                    // curselmode
  int speed = 0;                   // frequencyvalue
  int direction = 0;               // directionsel
  int brightness = 0;              // brightnessvalue
  int symmetry = 0;                // issysmetry
};

class SoundWave {
 public:
  virtual ~SoundWave() = default;
  // True when there is system audio to follow. May take up to about a second
  // the first time; never call it in a way that stalls the UI thread longer.
  virtual bool AudioAvailable() = 0;
  // Starts (or keeps running, with the new mode) sound mode 2, 3 or 4; with
  // any other mode it follows the sound but drives no lighting.
  virtual void Start(int soundMode) = 0;
  // Stops and restores the mouse's own lighting; idempotent.
  virtual void Stop() = 0;
  // Started and not stopped since (a start without audio leaves it off).
  virtual bool Running() const = 0;
  virtual void SetLighting(const SoundLightingCopy& lighting) = 0;
};

}  // namespace pelmora::profile
