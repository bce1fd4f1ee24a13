#include "hid/hidraw_handle.h"

#include <cerrno>
#include <chrono>

#include "hid/wide_text.h"
#include "log/log.h"

namespace pelmora::hid {

std::mutex& HidapiGlobalLock() {
  static std::mutex lock;
  return lock;
}

std::string HidapiErrorText(hid_device* device) {
  const wchar_t* text = hid_error(device);
  return text ? WideToUtf8(text) : std::string();
}

HidrawHandle::HidrawHandle(hid_device* device, CollectionInfo info, bool numberedReports)
    : device_(device), info_(std::move(info)), numberedReports_(numberedReports) {}

HidrawHandle::~HidrawHandle() {
  std::lock_guard lock(HidapiGlobalLock());
  hid_close(device_);
}

bool HidrawHandle::SetFeature(std::span<const uint8_t> report) {
  if (report.empty()) {
    errno = EINVAL;
    return false;
  }
  errno = 0;
  const int sent = hid_send_feature_report(device_, report.data(), report.size());
  if (sent == static_cast<int>(report.size())) return true;
  const int error = sent < 0 && errno ? errno : EIO;
  if (sent < 0)
    log::Warning("set feature %u on %s failed: %s", report[0], info_.path.c_str(),
                 HidapiErrorText(device_).c_str());
  else
    log::Warning("set feature %u on %s sent %d of %zu bytes", report[0], info_.path.c_str(), sent,
                 report.size());
  errno = error;  // the caller tells an unplug from other failures by it
  return false;
}

int HidrawHandle::GetFeature(std::span<uint8_t> report) {
  if (report.empty()) {
    errno = EINVAL;
    return -1;
  }
  const uint8_t id = report[0];
  errno = 0;
  const int got = hid_get_feature_report(device_, report.data(), report.size());
  if (got == static_cast<int>(report.size())) return got;
  const int error = got < 0 && errno ? errno : EIO;
  // A short answer leaves the rest of the buffer stale: refuse it whole.
  if (got < 0)
    log::Warning("get feature %u on %s failed: %s", id, info_.path.c_str(), HidapiErrorText(device_).c_str());
  else
    log::Warning("get feature %u on %s returned %d of %zu bytes", id, info_.path.c_str(), got, report.size());
  errno = error;
  return -1;
}

int HidrawHandle::ReadInput(std::span<uint8_t> buffer, int timeoutMs) {
  // Two readers polling the same handle would both wake for one report, and
  // the one that loses the race would block in read() until the next.
  std::lock_guard lock(readMutex_);
  if (numberedReports_) return ReadOnce(buffer, timeoutMs);
  // Unnumbered reports arrive bare; callers always find the id in byte 0.
  if (buffer.size() < 2) return -1;
  buffer[0] = 0;
  const int got = ReadOnce(buffer.subspan(1), timeoutMs);
  return got > 0 ? got + 1 : got;
}

int HidrawHandle::ReadOnce(std::span<uint8_t> buffer, int timeoutMs) {
  if (buffer.empty()) return -1;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int wait = timeoutMs;
  // With a time limit hidapi polls, then reads the node in blocking mode.
  // That read cannot wait: a hidraw node reports POLLIN only while this open
  // handle's own report queue holds a report, only reads on this handle take
  // reports from it (one at a time, under readMutex_), and an unplug fails
  // the read.
  for (;;) {
    errno = 0;
    const int got = hid_read_timeout(device_, buffer.data(), buffer.size(), wait);
    if (got >= 0) return got;
    // A signal is not a failing device: wait out the rest of the time.
    if (errno == EINTR) {
      if (timeoutMs >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return 0;
        wait = static_cast<int>(left);
      }
      continue;
    }
    log::Warning("input read on %s failed: %s", info_.path.c_str(),
                 errno ? HidapiErrorText(device_).c_str() : "device disconnected");
    return -1;
  }
}

}  // namespace pelmora::hid
