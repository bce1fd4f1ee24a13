#pragma once
// The DPI notice: a small top-most tool window in the bottom-right corner of
// the screen with the new DPI level, its value, the device and the profile.
// It slides in, and hides itself 2 seconds after the last change unless the
// pointer rests on it.

#include <QRect>
#include <string>

#include "ui/window.h"

class QPropertyAnimation;

namespace pelmora::ui {
class AnimLayout;
}

namespace pelmora::app {

struct PushInfo {
  std::string caption;  // "Current DPI Position"
  std::string profile;  // "Profile1".."Profile4" text
  int level = 1;        // counted from 1
  std::string value;    // DPI value text
  std::string device;
  int gaugeMax = 0;
  int gaugeValue = 0;
};

class CPopPush : public ui::Window {
 public:
  static constexpr unsigned kHideTimer = 1;
  static constexpr unsigned kHideAfterMs = 2000;

  std::string GetWindowClassName() const override { return "CPopPush"; }
  std::string GetSkinFile() override { return "poppush.xml"; }
  void InitWindow() override;
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;

  void Show(const PushInfo& info);
  void Hide();
  bool IsShown() const { return shown_; }
  // How many show effects have been started (a second change while shown
  // updates in place and starts none).
  int ShowEffects() const { return showEffects_; }
  // The area whose bottom-right corner the notice sits in; by default the
  // available area of the primary screen.
  void SetWorkAreaForTest(const QRect& area) { workArea_ = area; }

 private:
  QRect WorkArea() const;
  void PlaceInCorner();
  void SetTexts(const PushInfo& info, bool setMax);
  void StartShowEffect();

  ui::AnimLayout* anim_ = nullptr;
  QPropertyAnimation* slide_ = nullptr;
  QPropertyAnimation* fade_ = nullptr;
  bool shown_ = false;
  bool placed_ = false;
  int showEffects_ = 0;
  QSize size_;
  QRect workArea_;
};

}  // namespace pelmora::app
