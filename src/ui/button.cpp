/*
 * Activation and painting for Button, Option and CheckBox. Activation first goes through
 * Control::Activate and stops if it refuses; Button then raises click, and Option also changes its
 * selection. Each subclass chooses its state image in PaintStateImage and falls back to its
 * parent's chain. CheckBox draws its own box and tick when the skin gives no images.
 */
#include "ui/button.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/accessible.h"
#include "ui/window.h"

namespace pelmora::ui {

Button::Button(QWidget* parent) : Control(parent) {
  textFlags_ = Qt::AlignCenter;
  setFocusPolicy(Qt::StrongFocus);
}

// Click is raised only when Control::Activate accepts.
bool Button::Activate() {
  if (!Control::Activate()) return false;
  SendNotify(notify::kClick);
  return true;
}

void Button::PaintStatusImage(QPainter& p) {
  PaintStateImage(p);
  // The fore image (an icon, a colour mark) goes over every state.
  DrawImageAttribute(p, "foreimage", rect());
}

// The first state whose image actually draws wins, in the order disabled, pushed, hot, focused,
// normal; a pushed and hot button with no pushedimage shows hotimage.
void Button::PaintStateImage(QPainter& p) {
  if (!isEnabled() && DrawImageAttribute(p, "disabledimage", rect())) return;
  if (pushed_ && DrawImageAttribute(p, "pushedimage", rect())) return;
  if (hot_ && DrawImageAttribute(p, "hotimage", rect())) return;
  if (focused_ && DrawImageAttribute(p, "focusedimage", rect())) return;
  DrawImageAttribute(p, "normalimage", rect());
}

void Option::SetGroup(const std::string& group) { group_ = group; }

// For each other option of the group, the deselecting call returns at the group check before
// notifying, so only the newly selected option raises selectchanged. An ungrouped option notifies
// on every change.
void Option::Selected(bool selected, bool notify) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
  AnnounceCheckedChanged(this);
  if (!group_.empty()) {
    if (!selected_) return;
    if (Window* w = GetWindow()) {
      // Controls carry no meta-object of their own: findChildren<Option*>
      // would list every widget, so each one is checked.
      for (QWidget* child : w->findChildren<QWidget*>()) {
        auto* other = dynamic_cast<Option*>(child);
        // Only options of the same window and the same group are cleared.
        if (other && other != this && other->GetWindow() == w && other->group_ == group_)
          other->Selected(false, notify);
      }
    }
  }
  if (notify) SendNotify(notify::kSelectChanged);
}

bool Option::ApplyAttribute(const std::string& n, std::string_view v) {
  if (n == "group") {
    SetGroup(std::string(v));
  } else if (n == "selected") {
    // A value from the skin selects without a notification.
    Selected(ParseBool(v), false);
  } else {
    return Button::ApplyAttribute(n, v);
  }
  return true;
}

bool Option::Activate() {
  if (!Button::Activate()) return false;
  // A grouped option stays selected when activated again; an ungrouped one toggles.
  if (!group_.empty())
    Selected(true);
  else
    Selected(!selected_);
  return true;
}

void Option::PaintStateImage(QPainter& p) {
  // While selected, selectedhotimage is used if hot, else selectedimage; without either, the
  // normal state chain runs.
  if (selected_) {
    if (hot_ && DrawImageAttribute(p, "selectedhotimage", rect())) return;
    if (DrawImageAttribute(p, "selectedimage", rect())) return;
  }
  Button::PaintStateImage(p);
}

namespace {
constexpr int kBoxSize = 16;
}

void CheckBox::PaintStateImage(QPainter& p) {
  // If either picture is set, the option image chain paints instead of the drawn box.
  if (!GetAttribute("normalimage").empty() || !GetAttribute("selectedimage").empty()) {
    Option::PaintStateImage(p);
    return;
  }
  // No pictures in the skin: a plain box with a tick, in the text colour.
  QRectF box(1.5, (height() - kBoxSize) / 2.0 + 0.5, kBoxSize - 1, kBoxSize - 1);
  QColor c = StateTextColor();
  p.setPen(QPen(c, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 3, 3);
  if (IsSelected()) {
    QPainterPath tick;
    tick.moveTo(box.left() + 3.5, box.center().y());
    tick.lineTo(box.left() + 6.5, box.bottom() - 4);
    tick.lineTo(box.right() - 3, box.top() + 4);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
  }
}

void CheckBox::PaintText(QPainter& p) {
  if (GetText().empty()) return;
  p.setFont(ControlFont());
  p.setPen(StateTextColor());
  QRect r = TextRect();
  if (GetAttribute("normalimage").empty() && GetAttribute("selectedimage").empty() &&
      GetAttribute("textpadding").empty()) {
    // With no pictures and no textpadding, the text starts 24 pixels in: 16 for the box and 8 for
    // the gap.
    r.setLeft(r.left() + kBoxSize + 8);
  }
  // Text is left-aligned with its vertical flags kept, unless the skin sets "align".
  int flags = (TextFlags() & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
  if (!GetAttribute("align").empty()) flags = TextFlags();
  p.drawText(r, flags, QString::fromStdString(GetText()));
}

}  // namespace pelmora::ui
