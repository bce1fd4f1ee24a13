/*
 * Runs one listener thread per selection that reads input reports from the event collection and
 * hands accepted ones to the decoder of the row's protocol family. Each listener registers an
 * increasing id in DevResponseThreadIds, and only the newest id counts. An older loop notices at
 * its next wake-up, after a read timeout or from WaitSuperseded, and exits. Start registers and
 * launches the thread; Stop or the destructor sets the stop flag and joins. On leaving, the loop
 * records why it ended, tells playback when the device vanished, and removes its id.
 */
#include "device/dev_response.h"

#include <pthread.h>

#include <vector>

#include "device/protocol_family.h"
#include "log/log.h"
#include "platform/realtime.h"

namespace pelmora::device {

// Ids grow from 1 and are appended, so the back of the deque is the newest. The notify comes after
// the lock is released and wakes idle listeners in WaitSuperseded so they retire at once.
uint64_t DevResponseThreadIds::Register() {
  uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_++;
    ids_.push_back(id);
  }
  cv_.notify_all();
  return id;
}

// With an empty list no one is superseded; otherwise any id but the back is. For example, with ids
// {3,4}, Superseded(3) is true and Superseded(4) is false.
bool DevResponseThreadIds::Superseded(uint64_t id) const {
  std::lock_guard lock(mutex_);
  return !ids_.empty() && ids_.back() != id;
}

void DevResponseThreadIds::Remove(uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase(ids_, id);
}

size_t DevResponseThreadIds::size() const {
  std::lock_guard lock(mutex_);
  return ids_.size();
}

// Same test as Superseded, under the condition variable. Register's notify ends the wait early;
// otherwise it returns false after the timeout.
bool DevResponseThreadIds::WaitSuperseded(uint64_t id, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return !ids_.empty() && ids_.back() != id; });
}

DevResponse::DevResponse(EventContext context, ListenTarget target)
    : ctx_(context), target_(std::move(target)) {}

DevResponse::~DevResponse() { Stop(); }

void DevResponse::Stop() {
  stop_ = true;
  Join();
}

void DevResponse::Start() {
  // A second Start on a running listener does nothing, so it never registers a second id.
  if (thread_.joinable()) return;
  id_ = ctx_.threadIds->Register();
  thread_ = std::thread([this] { Loop(); });
}

void DevResponse::Join() {
  if (thread_.joinable()) thread_.join();
}

void DevResponse::Loop() {
  pthread_setname_np(pthread_self(), "DEVResponse");
  // A press reaches the player through this thread; it only blocks in reads.
  platform::MakeCurrentThreadRealtime("DEVResponse");
  // At least 8 bytes even if the declared report length is smaller, so report[0] and the bytes
  // Dispatch reads stay in range.
  std::vector<uint8_t> report(std::max<size_t>(target_.inputReportLength, 8));
  End end = End::kSuperseded;
  for (;;) {
    if (stop_) {
      end = End::kStopped;
      break;
    }
    if (ctx_.threadIds->Superseded(id_)) {
      log::Info("DEVResponse %llu: a newer listener took over", static_cast<unsigned long long>(id_));
      end = End::kSuperseded;
      break;
    }
    if (target_.exists && !target_.exists()) {
      end = End::kDeviceGone;
      break;
    }
    if (!target_.hDevRd) {
      // No event collection to read: nothing to hear until replaced.
      ctx_.threadIds->WaitSuperseded(id_, kIdleCheck);
      continue;
    }
    // The read waits at most kIdleCheck, so stop, supersession and existence are re-checked at
    // least that often; 0 means the wait timed out.
    const int n = target_.hDevRd->ReadInput(report, static_cast<int>(kIdleCheck.count()));
    if (n == 0) continue;
    if (n < 0) {
      // The event collection failed: the device is gone (or unusable).
      end = ctx_.threadIds->Superseded(id_) ? End::kSuperseded : End::kDeviceGone;
      break;
    }
    // Only mouse rows with report id 6 are handled; any other report is dropped without ending the
    // loop.
    if (target_.devType != 1 || report[0] != kInputReportId) continue;
    // A report that reaches a listener already replaced is the newer
    // listener's to handle.
    if (ctx_.threadIds->Superseded(id_)) {
      end = End::kSuperseded;
      break;
    }
    Dispatch(report.data(), static_cast<size_t>(n));
  }
  // Only a vanished device stops software macros; supersession and Stop leave playback as it is.
  if (end == End::kDeviceGone) {
    log::Info("DEVResponse: device of row %d is gone; stopping software macros", target_.row);
    ctx_.playback->DeviceGone();
  }
  // end_ is stored before finished_, so a caller that sees finished() true also reads the final
  // reason.
  ctx_.threadIds->Remove(id_);
  end_ = end;
  finished_ = true;
}

void DevResponse::Dispatch(const uint8_t* report, size_t length) {
  if (length < 3 || report[0] != kInputReportId) return;
  const int code = report[1];
  // Codes 1 to 240 are ignored. Code 0 and codes above kCodeBase go to the family decoder together
  // with the state byte.
  if (code >= 1 && code <= kCodeBase) return;
  FamilyOf(target_.isStore).DecodeInput(ctx_, target_, code, report[2]);
}

// Stamps the event with the target's row, its configuration handle (hDevWr, not the event
// collection) and whether the row is a mouse.
void QueueDeviceEvent(const EventContext& ctx, const ListenTarget& target, int kind, int code, int value) {
  DeviceEvent e;
  e.row = target.row;
  e.kind = kind;
  e.code = code;
  e.value = value;
  e.handle = target.hDevWr;
  e.isMouse = target.devType == 1;
  ctx.queue->Push(std::move(e));
}

}  // namespace pelmora::device
