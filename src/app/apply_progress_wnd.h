#pragma once
// The progress window of an apply ("popApplyProgress"): 2051 starts the
// apply thread, 2061 hides the bar and starts it, 2050 sets the bar. The
// thread reports here as the apply's observer; every report is posted to
// the window, never sent, so the thread never waits for the UI thread while
// it holds the apply lock. The window closes itself when the apply ends
// well and cannot be closed before; a failed apply leaves its reason in the
// window until the user closes it.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "app/app_messages.h"
#include "device/apply_decision.h"
#include "ui/window.h"

namespace pelmora::app {

inline constexpr uint32_t kMsgApplyStart = 2051;
inline constexpr uint32_t kMsgApplyStartNoBar = 2061;
// Private to the window: the apply failed (wParam: the ApplyStatus).
inline constexpr uint32_t kMsgApplyFailed = 2101;

class CapplyProgressWnd : public ui::Window, public device::ApplyObserver {
 public:
  static constexpr const char* kTitle = "popApplyProgress";

  // owner receives 2045 when the image does not fit.
  CapplyProgressWnd(device::ApplyRequest request, device::ApplyDecision decision,
                    std::shared_ptr<ui::WindowHandle> owner);
  ~CapplyProgressWnd() override;  // waits for the apply thread

  std::string GetWindowClassName() const override { return "applyProgressWnd"; }
  std::string GetSkinFile() override { return "popApplyProgress.xml"; }
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;
  void Notify(const ui::Notify& msg) override;

  // The apply's outcome once it ended.
  std::optional<device::ApplyOutcome> Outcome() const;
  bool Started() const { return thread_ != nullptr; }

  // device::ApplyObserver, on the apply thread.
  void OnProgress(int percent) override;
  void OnRefused(const device::ApplyOutcome& outcome) override;
  void OnFinished(const device::ApplyOutcome& outcome) override;

 private:
  void Start(bool showBar);
  void ShowFailure();

  std::optional<device::ApplyRequest> request_;
  device::ApplyDecision decision_;
  std::shared_ptr<ui::WindowHandle> owner_;
  std::unique_ptr<device::ApplyThd> thread_;
  mutable std::mutex mutex_;
  std::optional<device::ApplyOutcome> outcome_;
  std::atomic<bool> finished_{false};
};

}  // namespace pelmora::app
