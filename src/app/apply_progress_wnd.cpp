#include "app/apply_progress_wnd.h"

#include "app/app_messages.h"
#include "log/log.h"
#include "ui/control.h"

namespace pelmora::app {

CapplyProgressWnd::CapplyProgressWnd(device::ApplyRequest request, device::ApplyDecision decision,
                                     std::shared_ptr<ui::WindowHandle> owner)
    : request_(std::move(request)), decision_(std::move(decision)), owner_(std::move(owner)) {}

CapplyProgressWnd::~CapplyProgressWnd() {
  if (thread_) thread_->Wait();
}

intptr_t CapplyProgressWnd::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  switch (msg.id) {
    case kMsgApplyProgress: {
      const int percent = static_cast<int>(msg.wParam);
      if (ui::Control* bar = FindControl("apply_progress")) bar->SetValue(percent);
      if (ui::Control* text = FindControl("apply_percent")) text->SetText(std::to_string(percent) + " %");
      handled = true;
      return 0;
    }
    case kMsgApplyFailed:
      // The reason stays in the window until it closes (the page then tells it too).
      if (ui::Control* text = FindControl("apply_percent"))
        text->SetText(device::ApplyStatusText(static_cast<device::ApplyStatus>(msg.wParam)));
      handled = true;
      return 0;
    case kMsgApplyStart:
    case kMsgApplyStartNoBar:
      Start(msg.id == kMsgApplyStart);
      handled = true;
      return 0;
    case ui::WM_CLOSE:
      // A half-written mouse is worse than a wait: the window stays until
      // the apply thread ends (it posts WM_CLOSE then).
      if (thread_ && !finished_) {
        log::Info("apply running: the progress window stays open");
        handled = true;
      }
      return 0;
    default:
      return 0;
  }
}

void CapplyProgressWnd::Start(bool showBar) {
  if (thread_ || !request_) return;
  if (!showBar)
    if (ui::Control* bar = FindControl("apply_progress")) bar->SetVisible(false);
  if (ui::Control* bar = FindControl("apply_progress")) bar->SetValue(0);
  log::Info("Applying");
  thread_ = decision_.Run(std::move(*request_), *this);
  request_.reset();
}

std::optional<device::ApplyOutcome> CapplyProgressWnd::Outcome() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome_;
}

void CapplyProgressWnd::OnProgress(int percent) {
  Handle()->Post(ui::Message{kMsgApplyProgress, static_cast<uintptr_t>(percent), 0, {}});
}

void CapplyProgressWnd::OnRefused(const device::ApplyOutcome& outcome) {
  log::Warning("apply refused: %s", outcome.reason.c_str());
  if (outcome.status == device::ApplyStatus::TooLarge && owner_)
    owner_->Post(ui::Message{kMsgMemoryFull, 0, 0, {}});
}

void CapplyProgressWnd::OnFinished(const device::ApplyOutcome& outcome) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = outcome;
  }
  finished_ = true;
  if (!outcome.ok() && outcome.status != device::ApplyStatus::Skipped)
    Handle()->Post(ui::Message{kMsgApplyFailed, static_cast<uintptr_t>(outcome.status), 0, {}});
  Handle()->Post(ui::Message{ui::WM_CLOSE, 0, 0, {}});
}

}  // namespace pelmora::app
