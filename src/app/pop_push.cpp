/*
 * Runs the DPI notice: InitWindow must come first, because it creates the slide and fade
 * animations that Show and Hide use. On a first show the window is resized, put in the
 * bottom-right corner of the work area and slid in; while it is already shown, only its texts
 * change. A 2000 ms hide timer is re-armed by each Show, each notification and each mouse leave,
 * and is stopped by hovering. Hide fades the opacity to zero, then hides the window and restores
 * full opacity.
 */
#include "app/pop_push.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>

#include "ui/anim_layout.h"
#include "ui/control.h"

namespace pelmora::app {

void CPopPush::InitWindow() {
  anim_ = Find<ui::AnimLayout>("animlayout");
  // The skin's size is kept once here; every first show resizes back to it.
  size_ = size();
  slide_ = new QPropertyAnimation(this, "pos", this);
  slide_->setDuration(260);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  fade_ = new QPropertyAnimation(this, "windowOpacity", this);
  fade_->setDuration(200);
  fade_->setStartValue(1.0);
  fade_->setEndValue(0.0);
  QObject::connect(fade_, &QPropertyAnimation::finished, this, [this] {
    if (shown_) return;  // shown again while fading out
    hide();
    setWindowOpacity(1.0);
  });
}

QRect CPopPush::WorkArea() const {
  if (workArea_.isValid()) return workArea_;
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen a fixed 1280x800 area is used.
  return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

void CPopPush::PlaceInCorner() {
  QRect area = WorkArea();
  // QRect::right() is x + width - 1, hence the +1: for an area of 1920x1040 at 0,0 and a 300x120
  // notice, the window goes to (1620, 920).
  move(area.right() + 1 - size_.width(), area.bottom() + 1 - size_.height());
  placed_ = true;
}

void CPopPush::StartShowEffect() {
  ++showEffects_;
  // Stopping the fade here lets a show that comes mid-fade start at full opacity.
  fade_->stop();
  setWindowOpacity(1.0);
  QPoint end = pos();
  slide_->stop();
  // The slide starts a third of the width to the right: 100 px for a 300 px wide notice, ending at
  // the placed position.
  slide_->setStartValue(end + QPoint(size_.width() / 3, 0));
  slide_->setEndValue(end);
  slide_->start();
  if (anim_) anim_->Start(ui::AnimLayout::kShow, 1);
}

void CPopPush::SetTexts(const PushInfo& info, bool setMax) {
  auto text = [this](const char* name, const std::string& value) {
    if (ui::Control* c = FindControl(name)) c->SetText(value);
  };
  text("dpilevel", std::to_string(info.level));
  text("dpivalue", info.value);
  text("dev_name", info.device);
  if (ui::Control* gauge = FindControl("slider_dpi")) {
    // The gauge maximum is set only when asked: a first show with gaugeMax 0 keeps the skin's
    // maximum, while updates always set it.
    if (setMax) gauge->SetAttribute("max", std::to_string(info.gaugeMax));
    gauge->SetValue(info.gaugeValue);
  }
  text("DPIText", info.caption);
  text("curmode", info.profile);  // optional in the skin
}

void CPopPush::Show(const PushInfo& info) {
  if (shown_) {
    SetTexts(info, true);
  } else {
    // Placed again at every first show: the work area may have changed.
    resize(size_);
    PlaceInCorner();
    SetTexts(info, info.gaugeMax > 0);
    ShowWindow(true, false);
    StartShowEffect();
    shown_ = true;
  }
  raise();
  // Re-arming on every call makes the notice hide 2 s after the last Show.
  SetTimer(kHideTimer, kHideAfterMs);
}

void CPopPush::Hide() {
  // The timer is stopped even when already hidden, so a pending tick cannot call Hide again.
  KillTimer(kHideTimer);
  if (!shown_) return;
  shown_ = false;
  if (anim_) anim_->Start(ui::AnimLayout::kHide, 0);
  slide_->stop();
  fade_->start();
}

void CPopPush::Notify(const ui::Notify& msg) {
  // Any notification restarts the countdown.
  SetTimer(kHideTimer, kHideAfterMs);
  if (msg.Is(ui::notify::kClick) && msg.senderName == "btn_close") Hide();
}

intptr_t CPopPush::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  switch (msg.id) {
    case ui::WM_TIMER:
      if (msg.wParam == kHideTimer) {
        Hide();
        handled = true;
      }
      break;
    case ui::WM_MOUSEHOVER:
      KillTimer(kHideTimer);
      handled = true;
      break;
    case ui::WM_MOUSELEAVE:
      // Only restarted while shown, so a leave after hiding does not re-arm the timer.
      if (shown_) SetTimer(kHideTimer, kHideAfterMs);
      handled = true;
      break;
    case ui::WM_CLOSE:
      // The notice is never closed, only hidden.
      Hide();
      handled = true;
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace pelmora::app
