#pragma once
// A vertical layout that can play a show or hide effect over its own
// content: the content fades and slides in (show) or out (hide). Start()
// refuses while an effect is playing. The finished callback runs once at the
// end of each effect.

#include <functional>

#include "ui/container.h"

class QVariantAnimation;

namespace pelmora::ui {

class AnimLayout : public VerticalLayout {
 public:
  static constexpr int kShow = 7;
  static constexpr int kHide = 8;

  explicit AnimLayout(QWidget* parent = nullptr);
  std::string GetClass() const override { return "AnimLayoutUI"; }

  // type kShow or kHide; direction 1 slides in from the right, 0 out to the
  // right. False when an effect is already playing or the type is unknown.
  bool Start(int type, int direction);
  bool IsPlaying() const { return playing_; }
  void SetFinishedCallback(std::function<void(int type)> callback) { finished_ = std::move(callback); }
  // Effect length in milliseconds ("duration" attribute, default 300).
  int Duration() const { return duration_; }

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;

 private:
  void Finish(int type);
  bool playing_ = false;
  int duration_ = 300;
  QVariantAnimation* animation_ = nullptr;
  std::function<void(int)> finished_;
};

}  // namespace pelmora::ui
