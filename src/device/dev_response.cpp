#include "device/dev_response.h"

#include <pthread.h>

#include <vector>

#include "device/assignment_code.h"
#include "device/capability.h"
#include "log/log.h"
#include "platform/realtime.h"

namespace pelmora::device {
namespace {

constexpr uint8_t kInputReportId = 6;
constexpr uint8_t kReleasedBit = 0x80;
constexpr int kCodeBase = 240;

}  // namespace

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
    const int n = target_.hDevRd->ReadInput(report, static_cast<int>(kIdleCheck.count()));
    if (n == 0) continue;
    if (n < 0) {
      // The event collection failed: the device is gone (or unusable).
      end = ctx_.threadIds->Superseded(id_) ? End::kSuperseded : End::kDeviceGone;
      break;
    }
    if (target_.devType != 1 || report[0] != kInputReportId) continue;
    // A report that reaches a listener already replaced is the newer
    // listener's to handle.
    if (ctx_.threadIds->Superseded(id_)) {
      end = End::kSuperseded;
      break;
    }
    Dispatch(report.data(), static_cast<size_t>(n));
  }
  if (end == End::kDeviceGone) {
    log::Info("DEVResponse: device of row %d is gone; stopping software macros", target_.row);
    ctx_.playback->DeviceGone();
  }
  ctx_.threadIds->Remove(id_);
  end_ = end;
  finished_ = true;
}

void DevResponse::Dispatch(const uint8_t* report, size_t length) {
  if (length < 3 || report[0] != kInputReportId) return;
  const int code = report[1];
  const uint8_t state = report[2];
  if (code >= 1 && code <= kCodeBase) return;
  if (code == 0 && target_.isStore != 0) return;
  if (target_.isStore == 4)
    PathA(code, state);
  else
    PathB(code, state);
}

void DevResponse::Queue(int kind, int code, int value) {
  DeviceEvent e;
  e.row = target_.row;
  e.kind = kind;
  e.code = code;
  e.value = value;
  e.handle = target_.hDevWr;
  e.isMouse = target_.devType == 1;
  ctx_.queue->Push(std::move(e));
}

void DevResponse::PathA(int code, uint8_t state) {
  const DeviceFeature feature =
      target_.capability ? target_.capability() : ReadDeviceFeature(target_.deviceFolder);
  ctx_.slotMap->Set(feature.KeyMap);

  // Without long-hold features the main window hears of the press, with
  // them of the release (the device decides on a long hold meanwhile).
  const uint8_t s = feature.HasLongHold() ? state : static_cast<uint8_t>(~state);
  if (s & kReleasedBit) Queue(DeviceEvent::kButton, code, state);

  const auto button = ctx_.slotMap->Button(code - kCodeBase);
  if (!button) return;
  const auto a = ctx_.bindings->Assignment(target_.row, *button);
  if (!a) return;
  const int v = a->keyValue;
  const bool macro = IsSoftwareMacro(v) && a->LeftValEn != 1;
  if (!(state & kReleasedBit)) {
    if (v >= 22 && v <= 26) {
      Queue(DeviceEvent::kProfile, code, 0);
    } else if (v == 21 || v == 16) {
      Queue(DeviceEvent::kLedMode, code, 0);
    } else if (macro) {
      if (auto record = ctx_.bindings->Record(target_.row, *button, *a))
        ctx_.playback->TriggerPressed(*record);
      else
        log::Warning("DEVResponse: the macro of button %d cannot be found", *button);
    }
  } else if (macro) {
    ctx_.playback->TriggerReleased();
  }
}

void DevResponse::PathB(int code, uint8_t state) {
  std::optional<int> button;
  int v = 0;
  if (code > kCodeBase) {
    button = ctx_.slotMap->Button(code - kCodeBase);
    if (button) {
      if (auto a = ctx_.bindings->Assignment(target_.row, *button)) v = a->keyValue;
      if (v > 39) {
        if (auto record = ctx_.bindings->Record(target_.row, *button, ButtonAssignment{v, 0}))
          ctx_.playback->SetRecord(*record);
      }
    }
  }
  auto& playback = *ctx_.playback;
  if (state == kReleasedBit || !button) {
    if (target_.isStore == 0 && code == 0 && state == 0 && playback.RecordMode() == macro::kCycleUntilRelease)
      playback.EmptyReportStop();
    else if (v > 39)
      playback.TriggerReleased();
    return;
  }
  const int row = target_.row;
  if (v == 21) {
    ctx_.sink->SendMessage(kMsgLedMode, *button, row);
  } else if (v == 6 || v == 8 || v == 11 || v == 12) {
    if (target_.isStore == 0 || v == 8)
      ctx_.sink->PostMessage(kMsgProgramFunction, v, row);
    else
      ctx_.sink->PostMessage(kMsgDpiLevel, state & 7, row);
  } else if (v >= 29 && v <= 39) {
    if (target_.isStore != 0) ctx_.sink->PostMessage(kMsgMedia, v, row);
  } else if (v == 44 && target_.isStore == 0) {
    ctx_.sink->LockWorkstation();
  } else if (v > 39) {
    playback.TriggerPressedSameRecord();
  }
}

}  // namespace pelmora::device
