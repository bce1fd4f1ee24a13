#pragma once
// A fixture with one emulated mouse on the emulated bus, its configuration
// collection open and made the current device handle.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/commands.h"
#include "sim/sim_bus.h"
#include "support/emulated_mouse.h"

namespace pelmora::device {

class SimDeviceTest : public ::testing::Test {
 protected:
  using Bytes = std::vector<uint8_t>;

  void SetUp() override { PlugModel("gm1"); }
  void TearDown() override { SetCurrentHandle(nullptr); }

  void PlugModel(const std::string& key) {
    mouse_ = bus_.Plug(key);
    ASSERT_TRUE(mouse_);
    handle_ = sim::OpenConfigHandle(bus_, mouse_);
    ASSERT_TRUE(handle_);
    SetCurrentHandle(handle_);
  }

  // Feature reports the mouse received, in order.
  std::vector<Bytes> Sent() const {
    std::vector<Bytes> out;
    for (const auto& e : mouse_->Trace())
      if (e.direction == sim::TraceEntry::Direction::SetFeature) out.push_back(e.bytes);
    return out;
  }
  // Microseconds at which the mouse received each feature report.
  std::vector<int64_t> SentTimes() const {
    std::vector<int64_t> out;
    for (const auto& e : mouse_->Trace())
      if (e.direction == sim::TraceEntry::Direction::SetFeature) out.push_back(e.micros);
    return out;
  }

  sim::SimBus bus_;
  std::shared_ptr<sim::EmulatedMouse> mouse_;
  hid::HandlePtr handle_;
};

// Wraps a handle, counts the feature reports sent and fails every one from
// the failAt-th (1-based) on.
class CountingHandle : public hid::Handle {
 public:
  CountingHandle(hid::HandlePtr inner, int failAt) : inner_(std::move(inner)), failAt_(failAt) {}
  bool SetFeature(std::span<const uint8_t> report) override {
    ++sets;
    return sets < failAt_ && inner_->SetFeature(report);
  }
  int GetFeature(std::span<uint8_t> report) override { return inner_->GetFeature(report); }
  int ReadInput(std::span<uint8_t> buffer, int timeoutMs) override {
    return inner_->ReadInput(buffer, timeoutMs);
  }
  const hid::CollectionInfo& Info() const override { return inner_->Info(); }
  int sets = 0;

 private:
  hid::HandlePtr inner_;
  int failAt_;
};

}  // namespace pelmora::device
