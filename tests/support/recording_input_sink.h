#pragma once
// An InputSink that records what it was asked to send, one line each:
// "key <linux code> down|up", "button left|right|middle down|up",
// "move <dx> <dy>". Thread-safe; tests wait for lines to arrive.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input_sink.h"

namespace pelmora::testing {

class RecordingInputSink : public platform::InputSink {
 public:
  using Clock = std::chrono::steady_clock;

  bool Key(uint16_t code, bool down) override {
    Add("key " + std::to_string(code) + (down ? " down" : " up"));
    return true;
  }
  bool Button(platform::MouseButton b, bool down) override {
    {
      std::lock_guard lock(mutex_);
      down_[static_cast<int>(b)] = down;
    }
    Add(std::string("button ") + ButtonName(b) + (down ? " down" : " up"));
    return true;
  }
  bool Move(int dx, int dy) override {
    Add("move " + std::to_string(dx) + " " + std::to_string(dy));
    return true;
  }
  bool IsButtonDown(platform::MouseButton b) override {
    std::lock_guard lock(mutex_);
    return down_[static_cast<int>(b)];
  }
  std::string Name() const override { return "recording"; }

  // Marks a button as held by the user (outside the sink).
  void SetButtonDown(platform::MouseButton b, bool down) {
    std::lock_guard lock(mutex_);
    down_[static_cast<int>(b)] = down;
  }

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<Clock::time_point> Times() const {
    std::lock_guard lock(mutex_);
    return times_;
  }
  size_t Count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& l : lines_) n += l == line;
    return n;
  }
  // Waits until `line` has been recorded `times` times; false on timeout.
  bool WaitFor(const std::string& line, size_t times = 1,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      size_t n = 0;
      for (const auto& l : lines_) n += l == line;
      return n >= times;
    });
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    times_.clear();
  }

 private:
  static const char* ButtonName(platform::MouseButton b) {
    switch (b) {
      case platform::MouseButton::Left:
        return "left";
      case platform::MouseButton::Right:
        return "right";
      case platform::MouseButton::Middle:
        return "middle";
    }
    return "?";
  }
  void Add(std::string line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
      times_.push_back(Clock::now());
    }
    cv_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::vector<Clock::time_point> times_;
  bool down_[3] = {false, false, false};
};

}  // namespace pelmora::testing
