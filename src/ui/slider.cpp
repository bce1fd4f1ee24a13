/*
 * Implements a bar that shows an integer between a minimum and a maximum, and a slider on top of
 * it that the user moves with the mouse, wheel and keyboard. Progress clamps the value into the
 * range and maps it to a fraction that painting uses; Slider maps pointer positions back to values
 * over the same span minus the thumb size, snapped to its step. User moves go through MoveTo or
 * the mouse handlers, which send "valuechanged"; SetValue only repaints and calls
 * AnnounceValueChanged.
 */
#include "ui/slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "ui/accessible.h"

namespace pelmora::ui {

Progress::Progress(QWidget* parent) : Control(parent) { textFlags_ = Qt::AlignCenter; }

// Only the value is pulled up; max is left alone and may end below min, in which case Fraction
// gives 0.
void Progress::SetMinValue(int v) {
  min_ = v;
  value_ = std::max(value_, min_);
  update();
}

// The cap is max(min, max), so an inverted range keeps the value at min; e.g. min 0, value 50,
// SetMaxValue(30) gives 30.
void Progress::SetMaxValue(int v) {
  max_ = v;
  value_ = std::min(value_, std::max(min_, max_));
  update();
}

// std::clamp needs lo <= hi, hence the max(); AnnounceValueChanged is called only when the value
// really changes.
void Progress::SetValue(int value) {
  int old = value_;
  value_ = std::clamp(value, min_, std::max(min_, max_));
  update();
  if (value_ != old) AnnounceValueChanged(this);
}

// For example min 0, max 200, value 50 gives 0.25; an empty or inverted range gives 0.
double Progress::Fraction() const {
  if (max_ <= min_) return 0.0;
  return static_cast<double>(value_ - min_) / (max_ - min_);
}

QRect Progress::ValueRect() const {
  if (horizontal_) return QRect(0, 0, static_cast<int>(width() * Fraction() + 0.5), height());
  int h = static_cast<int>(height() * Fraction() + 0.5);
  return QRect(0, height() - h, width(), h);
}

// Attributes apply in skin order and each setter clamps against the current range, so value="150"
// before max="200" ends at 100 under the default max.
bool Progress::ApplyAttribute(const std::string& n, std::string_view v) {
  if (n == "min") {
    SetMinValue(ParseInt(v).value_or(0));
  } else if (n == "max") {
    SetMaxValue(ParseInt(v).value_or(100));
  } else if (n == "value") {
    SetValue(ParseInt(v).value_or(0));
  } else if (n == "hor") {
    horizontal_ = ParseBool(v);
    update();
  } else if (n == "forecolor") {
    if (auto c = ParseColor(v)) foreColor_ = *c;
    update();
  } else {
    return Control::ApplyAttribute(n, v);
  }
  return true;
}

// The fore picture or the rounded fill is drawn for the whole control and clipped to the value
// rect, so it is revealed rather than squeezed; with neither set, nothing is drawn.
void Progress::PaintStatusImage(QPainter& p) {
  QRect r = ValueRect();
  if (r.isEmpty()) return;
  if (!GetAttribute("foreimage").empty()) {
    p.save();
    p.setClipRect(r);
    DrawImageAttribute(p, "foreimage", rect());
    p.restore();
  } else if (foreColor_.isValid()) {
    p.save();
    p.setClipRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(foreColor_);
    qreal radius = std::min(width(), height()) / 2.0;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    p.restore();
  }
}

// Reached with Tab and moved with the arrows like any slider.
Slider::Slider(QWidget* parent) : Progress(parent) { setFocusPolicy(Qt::StrongFocus); }

void Slider::keyPressEvent(QKeyEvent* event) {
  // A page is a tenth of the range but at least one step: 0 to 100 gives 10, 0 to 5 gives 1.
  const int page = std::max(step_, (max_ - min_) / 10);
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      MoveTo(value_ - step_);
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      MoveTo(value_ + step_);
      break;
    case Qt::Key_PageDown:
      MoveTo(value_ - page);
      break;
    case Qt::Key_PageUp:
      MoveTo(value_ + page);
      break;
    case Qt::Key_Home:
      MoveTo(min_);
      break;
    case Qt::Key_End:
      MoveTo(max_);
      break;
    // Other keys go to the base handler and are not accepted here.
    default:
      Progress::keyPressEvent(event);
      return;
  }
  event->accept();
}

bool Slider::ApplyAttribute(const std::string& n, std::string_view v) {
  // Also passed to Progress, so the base still handles "mouse".
  if (n == "mouse") {
    // A slider the user cannot drag (a gauge) takes no keyboard focus either.
    setFocusPolicy(ParseBool(v) ? Qt::StrongFocus : Qt::NoFocus);
    return Progress::ApplyAttribute(n, v);
  }
  if (n == "thumbsize") {
    if (auto s = ParseSize(v)) thumbSize_ = *s;
    update();
  } else if (n == "trackheight") {
    trackHeight_ = std::max(0, ParseInt(v).value_or(0));
    update();
  } else if (n == "trackcolor") {
    trackColor_ = ParseColor(v).value_or(QColor());
    update();
  } else if (n == "step") {
    // At least 1, which ValueAt relies on because it divides by the step.
    step_ = std::max(1, ParseInt(v).value_or(1));
  } else if (n == "thumbimage" || n == "thumbhotimage" || n == "thumbpushedimage" || n == "thumbcolor") {
    update();
  } else {
    return Progress::ApplyAttribute(n, v);
  }
  return true;
}

// The thumb travels over the width minus its own width, so it stays inside at both ends;
// vertically the maximum is at the top. Width 112, thumb 12, fraction 0.5 gives x 50.
QRect Slider::ThumbRect() const {
  double f = Fraction();
  if (horizontal_) {
    int x = static_cast<int>((width() - thumbSize_.width()) * f + 0.5);
    return QRect(x, (height() - thumbSize_.height()) / 2, thumbSize_.width(), thumbSize_.height());
  }
  int y = static_cast<int>((height() - thumbSize_.height()) * (1.0 - f) + 0.5);
  return QRect((width() - thumbSize_.width()) / 2, y, thumbSize_.width(), thumbSize_.height());
}

void Slider::PaintStatusImage(QPainter& p) {
  QRect thumb = ThumbRect();
  // The thin track needs a positive track height, a horizontal slider and no fore picture; it runs
  // between the thumb centres at both ends and is filled up to the current thumb centre.
  if (trackHeight_ > 0 && horizontal_ && GetAttribute("foreimage").empty()) {
    QRectF track(thumbSize_.width() / 2.0, (height() - trackHeight_) / 2.0, width() - thumbSize_.width(),
                 trackHeight_);
    qreal r = trackHeight_ / 2.0;
    p.setPen(Qt::NoPen);
    if (trackColor_.isValid()) {
      p.setBrush(trackColor_);
      p.drawRoundedRect(track, r, r);
    }
    if (foreColor_.isValid()) {
      p.setBrush(foreColor_);
      p.drawRoundedRect(QRectF(track.left(), track.top(), thumb.center().x() - track.left(), trackHeight_), r,
                        r);
    }
  } else {
    Progress::PaintStatusImage(p);
  }
  // Picture order: pushed while dragging, then hot, then normal, each falling through when not
  // drawn; last comes a plain circle inset by half a pixel.
  if (dragging_ && DrawImageAttribute(p, "thumbpushedimage", thumb)) return;
  if (hot_ && DrawImageAttribute(p, "thumbhotimage", thumb)) return;
  if (DrawImageAttribute(p, "thumbimage", thumb)) return;
  QColor c = ParseColor(GetAttribute("thumbcolor")).value_or(QColor(0xF2, 0xF4, 0xF8));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Inverse of ThumbRect. With 0 to 100, step 10, width 112 and thumb 12, x 40 gives f 0.34, raw 34,
// stepped 30.
int Slider::ValueAt(const QPoint& pos) const {
  double f;
  if (horizontal_) {
    // At least 1, so a control no wider than its thumb does not divide by zero.
    int span = std::max(1, width() - thumbSize_.width());
    f = static_cast<double>(pos.x() - thumbSize_.width() / 2) / span;
  } else {
    int span = std::max(1, height() - thumbSize_.height());
    f = 1.0 - static_cast<double>(pos.y() - thumbSize_.height() / 2) / span;
  }
  f = std::clamp(f, 0.0, 1.0);
  int raw = min_ + static_cast<int>(f * (max_ - min_) + 0.5);
  // Rounds to the nearest step counted from min, using integer division.
  int stepped = min_ + (raw - min_ + step_ / 2) / step_ * step_;
  // Stepping can pass max when the range is not a multiple of the step: 0 to 95 with step 10 turns
  // raw 95 into 100, clamped to 95.
  return std::clamp(stepped, min_, std::max(min_, max_));
}

// Pressing jumps the value to the pointer at once but sends nothing until release.
void Slider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  SetValue(ValueAt(event->position().toPoint()));
  event->accept();
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // Uses SetValue, so dragging repaints without sending notifications.
  SetValue(ValueAt(event->position().toPoint()));
  event->accept();
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  SetValue(ValueAt(event->position().toPoint()));
  // Sent once per drag with the final value, whether or not it differs from before the press.
  SendNotify(notify::kValueChanged, static_cast<uintptr_t>(value_));
  event->accept();
}

void Slider::wheelEvent(QWheelEvent* event) {
  // One step per event whatever the delta size; any event without a positive vertical delta moves
  // one step down.
  MoveTo(value_ + (event->angleDelta().y() > 0 ? step_ : -step_));
  event->accept();
}

void Slider::MoveTo(int value) {
  int old = value_;
  SetValue(value);
  // Compared after clamping, so a push past either end sends nothing.
  if (value_ != old) SendNotify(notify::kValueChanged, static_cast<uintptr_t>(value_));
}

}  // namespace pelmora::ui
