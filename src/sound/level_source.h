#pragma once
// Where the sound-reactive lighting gets its loudness: the peak level of the
// sound the computer plays. The meter thread asks for one peak every tick.

#include <string>
#include <vector>

namespace pelmora::sound {

class LevelSource {
 public:
  virtual ~LevelSource() = default;
  // True when there is audio to follow. May block up to about a second.
  virtual bool Available() = 0;
  // Starts capturing; false when there is nothing to follow.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // The largest peak (0..1) since the last call; 0 when none came.
  virtual float TakePeak() = 0;
};

// Replays given peaks, one per call, then silence. For the command line's
// --levels and for tests.
class FeedLevelSource : public LevelSource {
 public:
  explicit FeedLevelSource(std::vector<float> peaks, bool available = true)
      : peaks_(std::move(peaks)), available_(available) {}
  bool Available() override { return available_; }
  bool Open() override { return available_; }
  void Close() override {}
  float TakePeak() override;

 private:
  std::vector<float> peaks_;
  size_t next_ = 0;
  bool available_;
};

// Reads a levels file: one level in percent (0 to 100, decimals allowed)
// per line; blank lines and lines starting with '#' are skipped. Returns
// the peaks (level / 100); on bad input an empty result and `error` naming
// the line.
bool ParseLevels(const std::string& text, std::vector<float>& peaks, std::string& error);

}  // namespace pelmora::sound
