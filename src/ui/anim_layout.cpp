#include "ui/anim_layout.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace pelmora::ui {

namespace {
// Draws the layout's rendered content with an opacity and a sideways offset
// taken from the progress (0 hidden, 1 in place).
class SlideFadeEffect : public QGraphicsEffect {
 public:
  explicit SlideFadeEffect(QObject* parent) : QGraphicsEffect(parent) {}
  void SetProgress(double p) {
    progress_ = p;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    QPixmap pix = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    painter->save();
    painter->setOpacity(progress_);
    int shift = static_cast<int>((1.0 - progress_) * pix.width() / (pix.devicePixelRatio() * 4));
    painter->drawPixmap(offset + QPoint(shift, 0), pix);
    painter->restore();
  }

 private:
  double progress_ = 1.0;
};
}  // namespace

AnimLayout::AnimLayout(QWidget* parent) : VerticalLayout(parent) {}

bool AnimLayout::ApplyAttribute(const std::string& n, std::string_view v) {
  if (n == "duration") {
    duration_ = std::max(0, ParseInt(v).value_or(300));
    return true;
  }
  return VerticalLayout::ApplyAttribute(n, v);
}

bool AnimLayout::Start(int type, int direction) {
  if (playing_ || (type != kShow && type != kHide)) return false;
  (void)direction;  // the effect always slides along the same edge
  playing_ = true;
  auto* effect = new SlideFadeEffect(this);
  setGraphicsEffect(effect);  // takes ownership, replaces an old one
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(duration_);
  animation_->setStartValue(type == kShow ? 0.0 : 1.0);
  animation_->setEndValue(type == kShow ? 1.0 : 0.0);
  animation_->setEasingCurve(type == kShow ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
  QObject::connect(animation_, &QVariantAnimation::valueChanged, effect,
                   [effect](const QVariant& v) { effect->SetProgress(v.toDouble()); });
  QObject::connect(animation_, &QVariantAnimation::finished, this, [this, type] { Finish(type); });
  effect->SetProgress(animation_->startValue().toDouble());
  animation_->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

void AnimLayout::Finish(int type) {
  animation_ = nullptr;
  // After a hide the content stays invisible until the next show; after a
  // show it paints normally again.
  if (type == kShow) setGraphicsEffect(nullptr);
  playing_ = false;
  update();
  if (finished_) finished_(type);
}

}  // namespace pelmora::ui
