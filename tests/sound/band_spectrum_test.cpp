// Band and spectrum against reference values computed by reference.py; the
// level conversion, the history shift and the levels file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "sound/band.h"
#include "sound/level_source.h"
#include "sound/spectrum.h"

namespace pelmora::sound {
namespace {

struct ReferenceCase {
  History history{};
  std::vector<double> expected;
};

std::vector<ReferenceCase> ReadCases(const std::string& kind) {
  std::ifstream in(SOUND_REFERENCE);
  EXPECT_TRUE(in) << SOUND_REFERENCE;
  std::vector<ReferenceCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string k;
    words >> k;
    if (k != kind) continue;
    ReferenceCase c;
    for (int& level : c.history) words >> level;
    double v;
    while (words >> v) c.expected.push_back(v);
    cases.push_back(c);
  }
  return cases;
}

TEST(Band, MatchesTheReferenceTable) {
  auto cases = ReadCases("band");
  ASSERT_GT(cases.size(), 100u);
  std::array<int, kMaxBand + 1> seen{};
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(cases[i].expected.size(), 1u);
    const int band = ComputeBand(cases[i].history);
    EXPECT_EQ(band, static_cast<int>(cases[i].expected[0])) << "case " << i;
    ++seen[static_cast<size_t>(band)];
  }
  // The table reaches every band, so no branch of the formula goes untried.
  for (int b = 0; b <= kMaxBand; ++b) EXPECT_GT(seen[static_cast<size_t>(b)], 0) << "band " << b;
}

TEST(Band, SteadyToneFromSilence) {
  // Band 0 while the history is mostly silence, then 1-11 and never above;
  // once the history is full of a tone above 10 % (no spread) it is 1.
  for (int level : {3, 30, 60, 100}) {
    History h{};
    bool reached = false;
    for (int tick = 0; tick < 150; ++tick) {
      PushLevel(h, level);
      const int band = ComputeBand(h);
      EXPECT_GE(band, 0);
      EXPECT_LE(band, kMaxBand);
      if (reached) {
        EXPECT_GE(band, 1) << "level " << level << " tick " << tick;
      }
      reached = reached || band > 0;
    }
    EXPECT_TRUE(reached) << level;
    if (level > 10) {
      EXPECT_EQ(ComputeBand(h), 1) << level;
    }
  }
}

TEST(Band, PushPutsTheNewestLevelFirstTwice) {
  History h{};
  for (int i = 0; i < kHistoryLength; ++i) h[static_cast<size_t>(i)] = 1000 + i;
  PushLevel(h, 7);
  EXPECT_EQ(h[0], 7);
  EXPECT_EQ(h[1], 7);
  EXPECT_EQ(h[2], 1001);
  EXPECT_EQ(h[105], 1104);  // the oldest dropped out
}

TEST(Band, LevelFromPeak) {
  const struct {
    float peak;
    int level;
  } cases[] = {{0.0f, 0},  {0.004f, 0}, {0.005f, 1}, {0.125f, 13},
               {0.5f, 50}, {1.0f, 100}, {1.7f, 100}, {-0.3f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(LevelFromPeak(c.peak), c.level) << c.peak;
}

TEST(Spectrum, MatchesTheReferenceTable) {
  auto cases = ReadCases("spectrum");
  ASSERT_GE(cases.size(), 4u);
  Spectrum spectrum;
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(cases[i].expected.size(), static_cast<size_t>(kSpectrumLength));
    const SpectrumValues got = spectrum.Compute(cases[i].history);
    double scale = 1.0;
    for (double v : cases[i].expected) scale = std::max(scale, std::abs(v));
    for (int j = 0; j < kSpectrumLength; ++j)
      EXPECT_NEAR(got[static_cast<size_t>(j)], cases[i].expected[static_cast<size_t>(j)], scale * 1e-4)
          << "case " << i << " value " << j;
  }
}

TEST(Spectrum, EndsAreMeansOfFewerTerms) {
  // A single non-zero newest level: the windowed history is an impulse
  // scaled by the window's first weight (0.08), whose forward transform is
  // flat; the inverse of 28 flat bins is a spike of 0.08 * 54 at 0.
  History h{};
  h[0] = 100;
  Spectrum spectrum;
  const SpectrumValues v = spectrum.Compute(h);
  const float spike = 100.0f * 0.08f * kSpectrumLength;
  EXPECT_NEAR(v[0], spike / 3, 1e-2);  // values 0, 1, 2
  EXPECT_NEAR(v[1], spike / 4, 1e-2);  // values 0 to 3
  EXPECT_NEAR(v[2], spike / 5, 1e-2);
  EXPECT_NEAR(v[53], 0.0f, 1e-2);
}

TEST(Levels, ParsesLevelsAndReportsTheBadLine) {
  std::vector<float> peaks;
  std::string error;
  ASSERT_TRUE(ParseLevels("# a tone\n50\n\n 12.5 \n0\n100\r\n", peaks, error)) << error;
  ASSERT_EQ(peaks.size(), 4u);
  EXPECT_FLOAT_EQ(peaks[0], 0.5f);
  EXPECT_FLOAT_EQ(peaks[1], 0.125f);
  EXPECT_EQ(LevelFromPeak(peaks[3]), 100);

  const struct {
    const char* text;
    const char* message;
  } bad[] = {{"50\nloud\n", "line 2"}, {"101\n", "outside 0-100"}, {"-1\n", "outside 0-100"},
             {"5 6\n", "line 1"},      {"nan\n", "line 1"},         {"1e999\n", "line 1"},
             {"inf\n", "line 1"}};
  for (const auto& c : bad) {
    std::vector<float> kept = {0.25f};
    error.clear();
    EXPECT_FALSE(ParseLevels(c.text, kept, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
    EXPECT_EQ(kept.size(), 1u) << "bad input leaves the output alone";
  }
}

}  // namespace
}  // namespace pelmora::sound
