#pragma once
// A running player with the local output into a recording sink and no
// random delay.

#include <gtest/gtest.h>

#include <chrono>

#include "macro/local_playback_output.h"
#include "macro/software_macro_player.h"
#include "support/macro_builder.h"
#include "support/recording_input_sink.h"

namespace pelmora::macro {

inline constexpr int kKeyA = 30, kKeyB = 48;  // Linux codes of usages 4 and 5
inline constexpr uint8_t kUsageA = 4, kUsageB = 5;

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { player_.Start(); }
  void TearDown() override { player_.Stop(); }

  bool WaitRuns(uint64_t n) { return player_.WaitRuns(n, std::chrono::seconds(10)); }
  static std::string Down(int code) { return "key " + std::to_string(code) + " down"; }
  static std::string Up(int code) { return "key " + std::to_string(code) + " up"; }

  // Every key the sink pressed was released again.
  void ExpectNothingHeld() {
    for (int code : {kKeyA, kKeyB}) EXPECT_EQ(sink_.Count(Down(code)), sink_.Count(Up(code))) << code;
  }

  PlaybackState state_;
  testing::RecordingInputSink sink_;
  LocalPlaybackOutput local_{&sink_};
  SoftwareMacroPlayer player_{state_, PlaybackOutputs{&local_, nullptr, [] { return false; }},
                              [] { return RandomDelaySettings{}; }};
};

}  // namespace pelmora::macro
