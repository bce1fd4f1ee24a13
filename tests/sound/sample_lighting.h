#pragma once
// The lighting copy the sound tests hand to the worker: DPI level 2 current,
// every colour on, mode 5 with speed 3, direction 1, brightness 6, symmetric.

#include "profile/sound_wave.h"

namespace pelmora::sound::testing {

inline profile::SoundLightingCopy SampleLighting() {
  profile::SoundLightingCopy l;
  l.currentDpi = 2;
  l.dpiLevels = {1, 2, 3, 4, 5, 6};
  l.colourEnableMask = 0x7F;
  l.mode = 5;
  l.speed = 3;
  l.direction = 1;
  l.brightness = 6;
  l.symmetry = 1;
  return l;
}

}  // namespace pelmora::sound::testing
