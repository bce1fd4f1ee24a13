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
      ShowFailure();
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

void CapplyProgressWnd::Notify(const ui::Notify& msg) {
  if (msg.Is(ui::notify::kClick) && msg.senderName == "apply_close") Close(0);
}

// The reason replaces the bar and stays until the user closes the window:
// a failure that flashed past would be read only from the page's note.
void CapplyProgressWnd::ShowFailure() {
  const std::optional<device::ApplyOutcome> outcome = Outcome();
  if (!outcome) return;
  std::string text = device::ApplyStatusText(outcome->status);
  // Which block and why, or which addresses read back wrong.
  if ((outcome->status == device::ApplyStatus::TransferFailed ||
       outcome->status == device::ApplyStatus::VerifyFailed) &&
      !outcome->reason.empty())
    text += " (" + outcome->reason + ")";
  if (ui::Control* title = FindControl("apply_title")) {
    title->SetText("Writing to the mouse failed");
    title->SetTextId("apply_failed_title");  // the language's words where it has them
  }
  if (ui::Control* label = FindControl("apply_text")) {
    label->SetTextId("");
    label->SetText(text);
  }
  if (ui::Control* row = FindControl("apply_bar_row")) row->SetVisible(false);
  if (ui::Control* row = FindControl("apply_close_row")) row->SetVisible(true);
  if (ui::Control* close = FindControl("apply_close")) close->setFocus();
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
  // A refusal for size has the owner's notice (OnRefused); every other
  // failure is told here.
  const bool told = outcome.ok() || outcome.status == device::ApplyStatus::Skipped ||
                    outcome.status == device::ApplyStatus::TooLarge;
  if (told)
    Handle()->Post(ui::Message{ui::WM_CLOSE, 0, 0, {}});
  else
    Handle()->Post(ui::Message{kMsgApplyFailed, static_cast<uintptr_t>(outcome.status), 0, {}});
}

}  // namespace pelmora::app
