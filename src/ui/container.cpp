/*
 * Containers that keep an ordered list of child controls and place them. Add and Remove keep
 * items_ and the Qt parent in step, and every change ends in Relayout. Relayout runs LayoutItems
 * on the rectangle minus inset_ and then puts floating items at their own positions, with
 * inLayout_ blocking re-entry. VerticalLayout and HorizontalLayout divide the free space among
 * auto-sized items; only VerticalLayout computes scrollRange_, which the base class uses for wheel
 * scrolling and the thumb. TabLayout shows one item at a time.
 */
#include "ui/container.h"

#include <QChildEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace pelmora::ui {

namespace {
constexpr int kScrollBarWidth = 6;

// If hi is below lo, lo wins: Clamp(5, 10, 3) is 10, so a minimum size beats a smaller maximum.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, std::max(lo, hi))); }
}  // namespace

Container::Container(QWidget* parent) : Control(parent) {}

Control* Container::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[index];
}

int Container::GetItemIndex(const Control* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool Container::Add(Control* item) { return AddAt(item, GetCount()); }

bool Container::AddAt(Control* item, int index) {
  // Null items, indexes outside 0..count and items already present are refused; an index equal to
  // the count appends.
  if (!item || index < 0 || index > GetCount() || GetItemIndex(item) >= 0) return false;
  items_.insert(items_.begin() + index, item);
  if (item->parentWidget() != this) item->setParent(this);
  // setParent hides a widget; keep the control's own visibility.
  item->setVisible(item->IsVisible());
  // OnItemAdded runs before Relayout, so a subclass can set visibility before the first layout.
  if (item->IsFloat()) PlaceFloat(item);
  OnItemAdded(item);
  Relayout();
  return true;
}

bool Container::Remove(Control* item) { return RemoveAt(GetItemIndex(item)); }

bool Container::RemoveAt(int index) {
  Control* item = GetItemAt(index);
  if (!item) return false;
  // OnItemRemoved sees the index while it is still valid. The erase comes before the delete, so
  // the removal event from deleting finds nothing left to remove.
  OnItemRemoved(index);
  items_.erase(items_.begin() + index);
  delete item;
  Relayout();
  return true;
}

void Container::RemoveAll() {
  // -1 tells OnItemRemoved that all items go. The list is emptied before deleting, so childEvent
  // finds none of them.
  OnItemRemoved(-1);
  auto items = std::move(items_);
  items_.clear();
  for (Control* c : items) delete c;
  scrollPos_ = 0;
  Relayout();
}

void Container::childEvent(QChildEvent* event) {
  if (event->removed()) {
    // A child deleted or re-parented by someone else leaves the flow.
    auto it = std::find(items_.begin(), items_.end(), static_cast<QObject*>(event->child()));
    if (it != items_.end()) {
      OnItemRemoved(static_cast<int>(it - items_.begin()));
      items_.erase(it);
      Relayout();
    }
  }
  Control::childEvent(event);
}

std::vector<Control*> Container::FlowItems() const {
  std::vector<Control*> out;
  for (Control* c : items_) {
    // Hidden and floating items take no space in the flow.
    if (c->IsVisible() && !c->IsFloat()) out.push_back(c);
  }
  return out;
}

void Container::PlaceFloat(Control* item) {
  const Edges& p = item->FloatPos();
  item->setGeometry(p.left, p.top, p.Width(), p.Height());
}

void Container::SetScrollPos(int pos) {
  // Positions are clamped to 0..scrollRange_; an unchanged position does no relayout and raises no
  // scroll notification.
  int clamped = Clamp(pos, 0, scrollRange_);
  if (clamped == scrollPos_) return;
  scrollPos_ = clamped;
  Relayout();
  SendNotify(notify::kScroll, static_cast<uintptr_t>(scrollPos_));
}

void Container::Relayout() {
  if (inLayout_) return;
  inLayout_ = true;
  LayoutItems(rect().marginsRemoved(inset_));
  for (Control* c : items_) {
    if (c->IsFloat()) PlaceFloat(c);
  }
  inLayout_ = false;
  update();
}

// Default placement puts every flow item at the inner rectangle minus its own padding, so items
// overlap. Fixed sizes replace the free size, and min and max clamp it.
void Container::LayoutItems(const QRect& inner) {
  for (Control* c : FlowItems()) {
    QRect r = inner.marginsRemoved(c->GetPadding());
    int w = c->GetFixedWidth() ? c->GetFixedWidth() : r.width();
    int h = c->GetFixedHeight() ? c->GetFixedHeight() : r.height();
    w = Clamp(w, c->MinSize().width(), c->MaxSize().width());
    h = Clamp(h, c->MinSize().height(), c->MaxSize().height());
    c->setGeometry(r.left(), r.top(), w, h);
  }
}

bool Container::ApplyAttribute(const std::string& n, std::string_view v) {
  if (n == "inset") {
    if (auto e = ParseEdges(v)) inset_ = QMargins(e->left, e->top, e->right, e->bottom);
  } else if (n == "childpadding") {
    childPadding_ = ParseInt(v).value_or(0);
  } else if (n == "vscrollbar") {
    vscroll_ = ParseBool(v);
  } else if (n == "childalign" || n == "childvalign") {
    // "center" centres; "right" or "bottom" overrides it, so "center,right" aligns right. Anything
    // else aligns to the start.
    childAlign_ = 0;
    if (ContainsNoCase(v, "center")) childAlign_ = Qt::AlignCenter;
    if (ContainsNoCase(v, "right") || ContainsNoCase(v, "bottom")) childAlign_ = Qt::AlignRight;
  } else {
    return Control::ApplyAttribute(n, v);
  }
  // Any handled attribute, even with an invalid value, triggers a relayout.
  Relayout();
  return true;
}

void Container::resizeEvent(QResizeEvent* event) {
  Control::resizeEvent(event);
  Relayout();
}

void Container::wheelEvent(QWheelEvent* event) {
  // When there is nothing to scroll, the event is ignored so a parent can take it; otherwise one
  // 120-unit notch scrolls 40 pixels.
  if (!vscroll_ || scrollRange_ <= 0) {
    event->ignore();
    return;
  }
  SetScrollPos(scrollPos_ - event->angleDelta().y() / 3);
  event->accept();
}

void Container::paintEvent(QPaintEvent* event) {
  Control::paintEvent(event);
  if (vscroll_ && scrollRange_ > 0) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int total = height() + scrollRange_;
    // The thumb size follows the visible fraction, with a minimum of 20: height 200 and range 600
    // give thumb 50, and at position 300 its top is at 75.
    int thumb = std::max(20, height() * height() / total);
    int y = (height() - thumb) * scrollPos_ / scrollRange_;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(width() - kScrollBarWidth, y, kScrollBarWidth - 2, thumb), 2, 2);
  }
}

void VerticalLayout::LayoutItems(const QRect& innerIn) {
  QRect inner = innerIn;
  auto items = FlowItems();
  // Fixed heights, paddings and gaps are summed, and the rest is split equally among auto items.
  // With inner height 300, items fixed at 50 plus two autos and a gap of 10: fixed 70, expand 115,
  // total 300.
  auto measure = [&](int available) {
    int fixed = 0, autos = 0;
    for (Control* c : items) {
      fixed += c->GetPadding().top() + c->GetPadding().bottom();
      if (c->GetFixedHeight())
        fixed += c->GetFixedHeight();
      else
        ++autos;
    }
    if (!items.empty()) fixed += childPadding_ * (static_cast<int>(items.size()) - 1);
    // Integer division leaves any remainder unused at the bottom.
    int expand = autos ? std::max(0, available - fixed) / autos : 0;
    int total = fixed;
    for (Control* c : items) {
      // total uses the clamped auto heights, so min and max limits can make it larger or smaller
      // than the space available.
      if (!c->GetFixedHeight()) total += Clamp(expand, c->MinSize().height(), c->MaxSize().height());
    }
    return std::pair{expand, total};
  };
  auto [expand, total] = measure(inner.height());
  scrollRange_ = 0;
  if (vscroll_ && total > inner.height()) {
    scrollRange_ = total - inner.height();
    // The scrollbar column is taken from the width only when content overflows and vscrollbar is
    // set.
    inner.setRight(inner.right() - kScrollBarWidth);
  }
  // Re-clamping keeps the position valid when the content shrinks.
  scrollPos_ = Clamp(scrollPos_, 0, scrollRange_);
  int y = inner.top() - scrollPos_;
  if (childAlign_ && total < inner.height()) {
    // Alignment applies only to content shorter than the space, and AlignRight means bottom here:
    // total 200 in 300 offsets by 50 centred or 100 at the bottom.
    y += childAlign_ == Qt::AlignCenter ? (inner.height() - total) / 2 : inner.height() - total;
  }
  for (Control* c : items) {
    QMargins pad = c->GetPadding();
    int h = c->GetFixedHeight() ? c->GetFixedHeight() : expand;
    h = Clamp(h, c->MinSize().height(), c->MaxSize().height());
    int w = c->GetFixedWidth() ? c->GetFixedWidth() : inner.width() - pad.left() - pad.right();
    w = Clamp(w, c->MinSize().width(), c->MaxSize().width());
    y += pad.top();
    c->setGeometry(inner.left() + pad.left(), y, w, h);
    y += h + pad.bottom() + childPadding_;
  }
}

// The same split along the width, without scrolling, so wider content runs past the right edge.
void HorizontalLayout::LayoutItems(const QRect& inner) {
  auto items = FlowItems();
  int fixed = 0, autos = 0;
  for (Control* c : items) {
    fixed += c->GetPadding().left() + c->GetPadding().right();
    if (c->GetFixedWidth())
      fixed += c->GetFixedWidth();
    else
      ++autos;
  }
  if (!items.empty()) fixed += childPadding_ * (static_cast<int>(items.size()) - 1);
  int expand = autos ? std::max(0, inner.width() - fixed) / autos : 0;
  int total = fixed;
  for (Control* c : items) {
    if (!c->GetFixedWidth()) total += Clamp(expand, c->MinSize().width(), c->MaxSize().width());
  }
  int x = inner.left();
  if (childAlign_ && total < inner.width()) {
    x += childAlign_ == Qt::AlignCenter ? (inner.width() - total) / 2 : inner.width() - total;
  }
  for (Control* c : items) {
    QMargins pad = c->GetPadding();
    int w = c->GetFixedWidth() ? c->GetFixedWidth() : expand;
    w = Clamp(w, c->MinSize().width(), c->MaxSize().width());
    int h = c->GetFixedHeight() ? c->GetFixedHeight() : inner.height() - pad.top() - pad.bottom();
    h = Clamp(h, c->MinSize().height(), c->MaxSize().height());
    x += pad.left();
    c->setGeometry(x, inner.top() + pad.top(), w, h);
    x += w + pad.right() + childPadding_;
  }
}

bool TabLayout::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  int old = curSel_;
  curSel_ = index;
  // Visibility is set for every page, and the relayout runs even when the index is unchanged; only
  // a real change notifies, with the old index in lParam.
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
  Relayout();
  if (old != index) SendNotify(notify::kTabSelect, static_cast<uintptr_t>(index), old);
  return true;
}

bool TabLayout::ApplyAttribute(const std::string& n, std::string_view v) {
  if (n == "selectedid") {
    int index = ParseInt(v).value_or(0);
    if (index < GetCount())
      SelectItem(index);
    else
      curSel_ = index;  // pages are not built yet; applied as they arrive
    return true;
  }
  return Container::ApplyAttribute(n, v);
}

void TabLayout::OnItemAdded(Control* item) {
  // Only the chosen page (the first by default) stays visible.
  int sel = curSel_ < 0 ? 0 : curSel_;
  int index = GetItemIndex(item);
  item->SetVisible(index == sel);
  if (index == sel) curSel_ = sel;
}

bool VerticalLayoutEx::Activate() {
  if (!VerticalLayout::Activate()) return false;
  // Click is raised only when the base activation accepts.
  SendNotify(notify::kClick);
  return true;
}

}  // namespace pelmora::ui
