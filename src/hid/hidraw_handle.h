#pragma once
// One open hidraw node, seen through one of its collections (internal to
// the hidraw backend).

#include <hidapi/hidapi.h>

#include <mutex>

#include "hid/bus.h"

namespace pelmora::hid {

// hidapi 0.13 keeps its last global error in a plain global that
// hid_enumerate, hid_open_path and hid_close rewrite: every call of those
// runs under this lock.
std::mutex& HidapiGlobalLock();

// hidapi's device error text as UTF-8.
std::string HidapiErrorText(hid_device* device);

// Not thread-safe: one thread at a time per handle (hidapi keeps a per-device
// error text), except ReadInput, whose callers take turns: a listener that
// is being replaced may still read while its successor starts on the same
// handle. Separate handles, even on the same node, are independent.
class HidrawHandle final : public Handle {
 public:
  // Takes ownership of `device`. `numberedReports`: whether the node's
  // input reports start with their id (else ReadInput adds a 0 byte).
  HidrawHandle(hid_device* device, CollectionInfo info, bool numberedReports);
  ~HidrawHandle() override;
  HidrawHandle(const HidrawHandle&) = delete;
  HidrawHandle& operator=(const HidrawHandle&) = delete;

  bool SetFeature(std::span<const uint8_t> report) override;
  int GetFeature(std::span<uint8_t> report) override;
  int ReadInput(std::span<uint8_t> buffer, int timeoutMs) override;
  const CollectionInfo& Info() const override { return info_; }

 private:
  int ReadOnce(std::span<uint8_t> buffer, int timeoutMs);

  std::mutex readMutex_;  // one poll-and-read at a time
  hid_device* device_;
  CollectionInfo info_;
  bool numberedReports_;
};

}  // namespace pelmora::hid
