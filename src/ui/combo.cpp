/*
 * A drop-down list that keeps its items and the selected index curSel_, where -1 means none.
 * Program and key changes to the selection go through SelectItem, which announces the change and
 * raises itemselect. Activate builds a new QMenu each time, with one checkable action per item;
 * triggering an action calls SelectItem. The menu deletes itself on close, and the QPointer then
 * reads null, which IsDropped and CloseDropDown rely on.
 */
#include "ui/combo.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "ui/accessible.h"

namespace pelmora::ui {

Combo::Combo(QWidget* parent) : Control(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // The right padding of 28 keeps text clear of the chevron drawn 15 pixels from the right edge.
  SetAttribute("textpadding", "10,0,28,0");
}

Combo::~Combo() {
  // The QPointer is null once the menu has closed and deleted itself.
  if (dropDown_) delete dropDown_.data();
}

// The first added item becomes selected, without notification, unless a selectedid attribute is
// set; the new item's index is returned.
int Combo::AddItem(const Item& item) {
  items_.push_back(item);
  if (curSel_ < 0 && GetAttribute("selectedid").empty()) {
    // Nothing selected yet: the first item shows, as a closed list would.
    curSel_ = 0;
  }
  update();
  return GetCount() - 1;
}

bool Combo::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return false;
  items_.erase(items_.begin() + index);
  // Removing the selected item moves the selection to the first remaining item, or -1. Removing an
  // earlier one shifts it down: with selection 3, removing 1 gives 2. No notification is raised.
  if (curSel_ == index)
    curSel_ = items_.empty() ? -1 : 0;
  else if (curSel_ > index)
    --curSel_;
  update();
  return true;
}

void Combo::RemoveAll() {
  items_.clear();
  curSel_ = -1;
  update();
}

const Combo::Item* Combo::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &items_[index];
}

bool Combo::SelectItem(int index, bool notify) {
  // -1 is accepted and clears the selection; choosing the current index returns true without a
  // notification.
  if (index < -1 || index >= GetCount()) return false;
  int old = curSel_;
  if (old == index) return true;
  curSel_ = index;
  update();
  AnnounceValueChanged(this);
  // wParam is the new index and lParam the old one, possibly -1.
  if (notify) SendNotify(notify::kItemSelect, static_cast<uintptr_t>(index), old);
  return true;
}

std::string Combo::GetText() const {
  // With no item selected, the control's own text is shown.
  if (const Item* item = GetItem(curSel_)) return item->text;
  return Control::GetText();
}

bool Combo::IsDropped() const { return dropDown_ && dropDown_->isVisible(); }

void Combo::CloseDropDown() {
  if (dropDown_) dropDown_->close();
}

bool Combo::ApplyAttribute(const std::string& n, std::string_view v) {
  if (n == "selectedid") {
    // A value that is not a number clears the selection; an index past the current items is
    // rejected by SelectItem.
    SelectItem(ParseInt(v).value_or(-1), false);
  } else if (n == "dropbkcolor") {
    if (auto c = ParseColor(v)) colors_.background = *c;
  } else if (n == "droptextcolor") {
    if (auto c = ParseColor(v)) colors_.text = *c;
  } else if (n == "drophotcolor") {
    if (auto c = ParseColor(v)) colors_.hot = *c;
  } else {
    return Control::ApplyAttribute(n, v);
  }
  return true;
}

void Combo::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  // Left and Right act like Up and Down, and moves stop at either end; other keys go to Control
  // without being accepted here.
  if (event->key() == Qt::Key_F4 || (alt && event->key() == Qt::Key_Down)) {
    Activate();
  } else if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left) {
    if (curSel_ > 0) SelectItem(curSel_ - 1);
  } else if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Right) {
    if (curSel_ + 1 < GetCount()) SelectItem(curSel_ + 1);
  } else {
    Control::keyPressEvent(event);
    return;
  }
  event->accept();
}

bool Combo::Activate() {
  if (!Control::Activate()) return false;
  SendNotify(notify::kPreDropDown);
  // A previous menu is deleted first, so only one exists at a time.
  if (dropDown_) delete dropDown_.data();
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(PopupStyleSheet(colors_));
  menu->setFont(ControlFont());
  menu->setMinimumWidth(width());
  for (int i = 0; i < GetCount(); ++i) {
    QAction* action = menu->addAction(QString::fromStdString(items_[i].text));
    action->setCheckable(true);
    action->setChecked(i == curSel_);
    // Each action captures its index, and the combo is the connection context, so the connection
    // ends when the combo is destroyed.
    QObject::connect(action, &QAction::triggered, this, [this, i] { SelectItem(i); });
  }
  dropDown_ = menu;
  // The menu opens without blocking, under the combo's bottom-left corner.
  menu->popup(mapToGlobal(QPoint(0, height())));
  SendNotify(notify::kDropDown);
  return true;
}

// Unlike Button there is no focused image; with no pictures, an 8-pixel-wide chevron in the state
// text colour is drawn instead.
void Combo::PaintStatusImage(QPainter& p) {
  if (!isEnabled() && DrawImageAttribute(p, "disabledimage", rect())) return;
  if (pushed_ && DrawImageAttribute(p, "pushedimage", rect())) return;
  if (hot_ && DrawImageAttribute(p, "hotimage", rect())) return;
  if (DrawImageAttribute(p, "normalimage", rect())) return;
  // No pictures: a chevron on the right.
  QPointF c(width() - 15, height() / 2.0);
  QPainterPath chevron;
  chevron.moveTo(c + QPointF(-4, -2));
  chevron.lineTo(c + QPointF(0, 2));
  chevron.lineTo(c + QPointF(4, -2));
  p.setPen(QPen(StateTextColor(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(chevron);
}

void Combo::PaintText(QPainter& p) {
  std::string text = GetText();
  if (text.empty()) return;
  p.setFont(ControlFont());
  p.setPen(StateTextColor());
  p.drawText(TextRect(), TextFlags(), QString::fromStdString(text));
}

}  // namespace pelmora::ui
