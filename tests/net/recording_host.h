/*
 * Implements LinkHost for the tests with one selected mouse, a list of lighting modes and a
 * lighting state, and records what the link does: each quick write, the refresh count and each
 * message posted to the settings window. Every override and accessor takes the single mutex, so
 * the link's threads and the test thread can use the host at the same time. Tests that read or
 * change the public fields directly must lock mutex themselves. LedQuickWrite copies quickWriter
 * under the lock and calls it after releasing it, so a writer that talks to a device doesn't run
 * while the mutex is held.
 */
#pragma once
// A LinkHost for the tests: a selected mouse, its lighting and its modes,
// recording every call the link makes. Safe to call from any thread.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/link_host.h"

namespace pelmora::testing {

class RecordingHost : public io::src::LinkHost {
 public:
  RecordingHost() {
    // Every mode is named except 13. Mode 12 is unavailable, only even modes allow symmetry, only
    // mode 3 has directions, mode 0 has a fourth colour and mode 5 caps brightness at 4.
    for (int i = 0; i < io::src::kLightingModes; ++i) {
      io::src::LedModeInfo m;
      if (i != 13) m.name = "led_mode_" + std::to_string(i);
      m.available = i != 12;
      m.speedEn = m.brightnessEn = true;
      m.symmetryEn = i % 2 == 0;
      m.directionEn = {i == 3, i == 3, false, false};
      m.colorCaps = {1, 1, 1, i == 0 ? 1 : 0, 0, 0, 0};
      if (i == 5) m.brightnessMax = 4;
      modes.push_back(m);
    }
    // The starting state the tests compare against: mode 1, speed 2, brightness 3 and the first
    // three colours enabled.
    lighting.colors = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF123456, 0xFF654321};
    lighting.colorEnabled = {true, true, true, false, false, false, false};
    lighting.brightness = 3;
    lighting.speed = 2;
    lighting.mode = 1;
    device = io::src::LinkDevice{"Test Mouse", 0x258A, 0x1007, true, "M1"};
  }

  std::optional<io::src::LinkDevice> SelectedDevice() override {
    std::lock_guard lock(mutex);
    return device;
  }
  bool AnyDevicePresent() override {
    std::lock_guard lock(mutex);
    return anyPresent;
  }
  io::src::LightingState Lighting() override {
    std::lock_guard lock(mutex);
    return lighting;
  }
  std::vector<io::src::LedModeInfo> LedModes() override {
    std::lock_guard lock(mutex);
    return modes;
  }
  void StoreLighting(const io::src::LightingState& s) override {
    std::lock_guard lock(mutex);
    lighting = s;
  }
  bool LedQuickWrite(const io::src::LightingState& s) override {
    std::function<bool(const io::src::LightingState&)> writer;
    {
      std::lock_guard lock(mutex);
      writes.push_back(s);
      writer = quickWriter;
    }
    // The write is recorded whether or not it succeeds. With no quickWriter set, it counts as
    // successful.
    return writer ? writer(s) : true;
  }
  void RefreshLighting() override {
    std::lock_guard lock(mutex);
    ++refreshes;
  }
  void PostToSettingsWindow(int message) override {
    std::lock_guard lock(mutex);
    posted.push_back(message);
  }

  // at() throws for an index past the recorded writes, so the tests assert WriteCount before
  // reading.
  io::src::LightingState Write(size_t i) {
    std::lock_guard lock(mutex);
    return writes.at(i);
  }
  int Refreshes() {
    std::lock_guard lock(mutex);
    return refreshes;
  }
  size_t WriteCount() {
    std::lock_guard lock(mutex);
    return writes.size();
  }

  std::mutex mutex;
  std::optional<io::src::LinkDevice> device;
  bool anyPresent = true;
  io::src::LightingState lighting;
  std::vector<io::src::LedModeInfo> modes;
  std::vector<io::src::LightingState> writes;
  std::function<bool(const io::src::LightingState&)> quickWriter;  // the device side, when a test has one
  int refreshes = 0;
  std::vector<int> posted;
};

}  // namespace pelmora::testing
