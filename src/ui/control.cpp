/*
 * Implements the base skin control. Each attribute's text goes into a lower-case-keyed table, and
 * ApplyAttribute turns it into the fields that drive painting and layout. Changes to size,
 * position or visibility call NeedParentUpdate so an enclosing Container lays its children out
 * again; changes that only affect the look just call update(). The mouse and focus handlers set
 * the hot_, pushed_ and focused_ flags, and the paint helpers read them to pick state colours.
 * Presses reach only controls that report IsInteractive(); the others ignore them so they pass to
 * the parent, and notifications go out through the owning Window.
 */
#include "ui/control.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/accessible.h"
#include "ui/container.h"
#include "ui/image_cache.h"
#include "ui/text_source.h"
#include "ui/window.h"

namespace pelmora::ui {

// Hover repaints are off because HoverChangesLook decides when entering and leaving needs a
// repaint. NoFocus keeps the base control out of the Tab chain, and mousePressEvent takes the
// focus only when a class sets another policy.
Control::Control(QWidget* parent) : QWidget(parent) {
  textFlags_ = Qt::AlignLeft | Qt::AlignVCenter;
  setAttribute(Qt::WA_Hover, false);
  setFocusPolicy(Qt::NoFocus);
}

Control::~Control() = default;

std::string Control::GetName() const { return objectName().toStdString(); }
// Writes the table directly instead of going through SetAttribute, so ApplyAttribute does not run
// a second time; GetName reads the object name, not the table.
void Control::SetName(const std::string& name) {
  setObjectName(QString::fromStdString(name));
  attributes_["name"] = name;
}

Window* Control::GetWindow() const { return dynamic_cast<Window*>(window()); }
Control* Control::GetParentControl() const { return dynamic_cast<Control*>(parentWidget()); }

// The text is stored before it is applied, so names ApplyAttribute rejects are still kept, and
// handlers that draw from the table (the image attributes) already see the new value. The return
// value of ApplyAttribute is not used here.
void Control::SetAttribute(std::string_view name, std::string_view value) {
  std::string lower = ToLower(name);
  attributes_[lower] = std::string(value);
  ApplyAttribute(lower, value);
}

// The lookup lowers the name as well, so "BkImage" and "bkimage" are the same entry.
std::string Control::GetAttribute(std::string_view name) const {
  auto it = attributes_.find(ToLower(name));
  return it == attributes_.end() ? std::string() : it->second;
}

// Returning on equal text skips both the repaint and the accessibility announcement.
void Control::SetText(const std::string& text) {
  if (text_ == text) return;
  text_ = text;
  update();
  AnnounceNameChanged(this);
}

void Control::SetTextId(const std::string& id) {
  textId_ = id;
  ReloadText();
}

void Control::ReloadText() {
  // A name taken from the language changes with it.
  if (!GetAttribute("accname").empty()) AnnounceNameChanged(this);
  if (textId_.empty()) return;
  TextSource* source = GetTextSource();
  if (!source) return;
  // When the source has no text for the id, the current text stays; SetText's equality check keeps
  // a reload with the same text from announcing again.
  if (auto text = source->QueryControlText(textId_, GetClass())) SetText(*text);
}

std::string Control::GetToolTip() const { return toolTip().toStdString(); }
void Control::SetToolTip(const std::string& tip) { setToolTip(QString::fromStdString(tip)); }

// visible_ is kept apart from QWidget's visibility, which is false whenever the window is hidden.
// The parent is laid out again because hidden children leave the flow.
void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  setVisible(visible);
  NeedParentUpdate();
}

// Clearing hot_ and pushed_ stops a control disabled mid-press or under the mouse from keeping
// those colours.
void Control::SetEnabled(bool enabled) {
  setEnabled(enabled);
  if (!enabled) {
    hot_ = pushed_ = false;
  }
  update();
}

// With WA_TransparentForMouseEvents set, the mouse events go to whatever lies beneath this widget.
void Control::SetMouseEnabled(bool enabled) {
  mouseEnabled_ = enabled;
  setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
  if (!enabled) hot_ = pushed_ = false;
  update();
}

// Example: a 50x20 control at (10,20) inside a panel at (5,5) gives left 15, top 25, right 65,
// bottom 45.
Edges Control::GetPos() const {
  QPoint tl = window() == this ? QPoint(0, 0) : mapTo(window(), QPoint(0, 0));
  return Edges{tl.x(), tl.y(), tl.x() + width(), tl.y() + height()};
}

// The size comes from the edges and is clamped at 0: "10,10,110,40" gives a fixed 100x30, and
// reversed edges give 0. The stored "pos" is rewritten from the numbers, so it also reflects
// positions set in code.
void Control::SetPos(const Edges& pos) {
  pos_ = pos;
  hasPos_ = true;
  fixedWidth_ = std::max(0, pos.Width());
  fixedHeight_ = std::max(0, pos.Height());
  attributes_["pos"] = std::to_string(pos.left) + "," + std::to_string(pos.top) + "," +
                       std::to_string(pos.right) + "," + std::to_string(pos.bottom);
  // Only floating controls are moved here; the others are placed by the parent's layout, which
  // reads the fixed size.
  if (float_) setGeometry(pos.left, pos.top, pos.Width(), pos.Height());
  NeedParentUpdate();
}

void Control::SetFloat(bool f) {
  float_ = f;
  // The geometry is applied only if a "pos" has been given. Because both SetPos and SetFloat place
  // the control, the order of "pos" and "float" does not matter.
  if (float_ && hasPos_) setGeometry(pos_.left, pos_.top, pos_.Width(), pos_.Height());
  NeedParentUpdate();
}

void Control::SetFixedWidth(int w) {
  fixedWidth_ = std::max(0, w);
  // Only a floating control is resized at once; it keeps its other dimension.
  if (float_) resize(fixedWidth_, height());
  NeedParentUpdate();
}

void Control::SetFixedHeight(int h) {
  fixedHeight_ = std::max(0, h);
  if (float_) resize(width(), fixedHeight_);
  NeedParentUpdate();
}

void Control::SetPadding(const QMargins& m) {
  padding_ = m;
  NeedParentUpdate();
}

void Control::SetBkColor(const QColor& c) {
  bkColor_ = c;
  update();
}

void Control::SetTextColor(const QColor& c) {
  textColor_ = c;
  update();
}

void Control::NeedParentUpdate() {
  // Parents that are not Containers are not told about the change.
  if (auto* c = dynamic_cast<Container*>(parentWidget())) c->Relayout();
}

void Control::SendNotify(const char* type, uintptr_t wParam, intptr_t lParam) {
  // Without a Window ancestor, the notification is dropped.
  if (Window* w = GetWindow()) w->SendNotify(this, type, wParam, lParam);
}

// The base only reports whether the control can act; Click returns this result.
bool Control::Activate() { return IsVisible() && IsEnabled(); }

// A value that does not parse resets the field to an invalid colour, which the painters treat as
// unset, so the state falls back to the next colour.
static void SetColor(QColor& field, std::string_view value) {
  if (auto c = ParseColor(value))
    field = *c;
  else
    field = QColor();
}

bool Control::ApplyAttribute(const std::string& n, std::string_view v) {
  std::string value(v);
  if (n == "name") {
    setObjectName(QString::fromStdString(value));
  } else if (n == "pos") {
    if (auto e = ParseEdges(v)) SetPos(*e);
  } else if (n == "float") {
    SetFloat(ParseBool(v));
  } else if (n == "width") {
    // A width that does not parse becomes 0, like an explicit "0".
    SetFixedWidth(ParseInt(v).value_or(0));
  } else if (n == "height") {
    SetFixedHeight(ParseInt(v).value_or(0));
  } else if (n == "minwidth") {
    minSize_.setWidth(ParseInt(v).value_or(0));
    NeedParentUpdate();
  } else if (n == "minheight") {
    minSize_.setHeight(ParseInt(v).value_or(0));
    NeedParentUpdate();
  } else if (n == "maxwidth") {
    // A max size that does not parse falls back to 9999, the field's default.
    maxSize_.setWidth(ParseInt(v).value_or(9999));
    NeedParentUpdate();
  } else if (n == "maxheight") {
    maxSize_.setHeight(ParseInt(v).value_or(9999));
    NeedParentUpdate();
  } else if (n == "padding") {
    if (auto e = ParseEdges(v)) SetPadding(QMargins(e->left, e->top, e->right, e->bottom));
  } else if (n == "textpadding") {
    if (auto e = ParseEdges(v)) textPadding_ = QMargins(e->left, e->top, e->right, e->bottom);
    update();
  } else if (n == "visible") {
    SetVisible(ParseBool(v));
  } else if (n == "enabled") {
    SetEnabled(ParseBool(v));
  } else if (n == "mouse") {
    SetMouseEnabled(ParseBool(v));
  } else if (n == "text") {
    SetText(value);
  } else if (n == "textid") {
    SetTextId(value);
  } else if (n == "tooltip") {
    SetToolTip(value);
  } else if (n == "font") {
    font_ = value;
    update();
  } else if (n == "textcolor") {
    SetColor(textColor_, v);
    update();
  } else if (n == "hottextcolor") {
    // No repaint here: state colours show only in their state, and entering that state repaints.
    SetColor(hotTextColor_, v);
  } else if (n == "pushedtextcolor") {
    SetColor(pushedTextColor_, v);
  } else if (n == "selectedtextcolor") {
    SetColor(selectedTextColor_, v);
  } else if (n == "disabledtextcolor") {
    SetColor(disabledTextColor_, v);
  } else if (n == "bkcolor") {
    SetColor(bkColor_, v);
    update();
  } else if (n == "hotbkcolor") {
    SetColor(hotBkColor_, v);
  } else if (n == "pushedbkcolor") {
    SetColor(pushedBkColor_, v);
  } else if (n == "selectedbkcolor") {
    SetColor(selectedBkColor_, v);
    update();
  } else if (n == "disabledbkcolor") {
    SetColor(disabledBkColor_, v);
  } else if (n == "bordercolor") {
    SetColor(borderColor_, v);
    update();
  } else if (n == "hotbordercolor") {
    SetColor(hotBorderColor_, v);
  } else if (n == "focusbordercolor") {
    SetColor(focusBorderColor_, v);
  } else if (n == "bordersize") {
    borderSize_ = ParseInt(v).value_or(0);
    update();
  } else if (n == "borderround") {
    if (auto s = ParseSize(v)) borderRound_ = *s;
    update();
  } else if (n == "align") {
    // Only the horizontal bits are replaced and later matches win, so "center right" aligns right
    // and the vertical alignment is kept.
    int h = Qt::AlignLeft;
    if (ContainsNoCase(v, "center")) h = Qt::AlignHCenter;
    if (ContainsNoCase(v, "right")) h = Qt::AlignRight;
    textFlags_ = (textFlags_ & ~Qt::AlignHorizontal_Mask) | h;
    update();
  } else if (n == "valign") {
    int vf = Qt::AlignVCenter;
    if (ContainsNoCase(v, "top")) vf = Qt::AlignTop;
    if (ContainsNoCase(v, "bottom")) vf = Qt::AlignBottom;
    textFlags_ = (textFlags_ & ~Qt::AlignVertical_Mask) | vf;
    update();
  } else if (n == "wordbreak" || n == "multiline") {
    if (ParseBool(v))
      textFlags_ |= Qt::TextWordWrap;
    else
      textFlags_ &= ~Qt::TextWordWrap;
    update();
  } else if (n == "cursor") {
    // Any value other than "hand" returns to the inherited cursor.
    if (EqualsNoCase(v, "hand"))
      setCursor(Qt::PointingHandCursor);
    else
      unsetCursor();
  } else if (n == "bkimage" || n == "normalimage" || n == "hotimage" || n == "pushedimage" ||
             n == "disabledimage" || n == "focusedimage" || n == "selectedimage" || n == "selectedhotimage" ||
             n == "foreimage") {
    update();  // kept in the attribute table, drawn from there
  } else {
    return false;
  }
  return true;
}

// The lookup is exact, so callers pass lower-case names; an empty value counts as no image.
bool Control::DrawImageAttribute(QPainter& p, std::string_view attribute, const QRect& rect) {
  auto it = attributes_.find(std::string(attribute));
  if (it == attributes_.end() || it->second.empty()) return false;
  return DrawImage(p, rect, ParseImage(it->second));
}

QFont Control::ControlFont() const {
  // font_ is a name the window resolves; without a window the widget's own font is used.
  if (Window* w = GetWindow()) return w->GetFont(font_);
  return font();
}

// The order is disabled, pushed, hot, then selected, each used only if set.
QColor Control::StateTextColor() const {
  if (!isEnabled() && disabledTextColor_.isValid()) return disabledTextColor_;
  if (pushed_ && pushedTextColor_.isValid()) return pushedTextColor_;
  if (hot_ && hotTextColor_.isValid()) return hotTextColor_;
  if (IsSelected() && selectedTextColor_.isValid()) return selectedTextColor_;
  return textColor_;
}

// Here selected comes before hot, unlike the text colour: a selected item under the mouse keeps
// its selected background but takes the hot text colour.
QColor Control::StateBkColor() const {
  if (!isEnabled() && disabledBkColor_.isValid()) return disabledBkColor_;
  if (pushed_ && pushedBkColor_.isValid()) return pushedBkColor_;
  if (IsSelected() && selectedBkColor_.isValid()) return selectedBkColor_;
  if (hot_ && hotBkColor_.isValid()) return hotBkColor_;
  return bkColor_;
}

QRect Control::TextRect() const { return rect().marginsRemoved(textPadding_); }

int Control::TextHeightFor(int width) const {
  // The width is at least 1 so a narrow control can still be measured, and the 1<<20 height leaves
  // the bound unclipped. Example: width 100 with text padding 5 left and 5 right measures at 90,
  // and the height gets the top and bottom padding added.
  const int inner = std::max(1, width - textPadding_.left() - textPadding_.right());
  const QRect bound = QFontMetrics(ControlFont())
                          .boundingRect(QRect(0, 0, inner, 1 << 20), textFlags_, QString::fromStdString(text_));
  return bound.height() + textPadding_.top() + textPadding_.bottom();
}

void Control::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  PaintBkColor(p);
  PaintBkImage(p);
  PaintStatusImage(p);
  PaintText(p);
  PaintBorder(p);
  // The focus ring comes last so it lies over the border.
  PaintFocusRing(p);
}

void Control::PaintFocusRing(QPainter& p) {
  if (!HasKeyboardFocus()) return;
  // The theme's accent unless the skin names a focus colour.
  QColor c = focusBorderColor_.isValid() ? focusBorderColor_ : QColor(0xE8, 0x36, 0x4F);
  p.setPen(QPen(c, 2));
  p.setBrush(Qt::NoBrush);
  qreal radius = std::max<qreal>(4, borderRound_.width() / 2.0);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
}

void Control::PaintBkColor(QPainter& p) {
  QColor c = StateBkColor();
  if (!c.isValid() || c.alpha() == 0) return;
  if (borderRound_.width() > 0 || borderRound_.height() > 0) {
    QPainterPath path;
    // The radii are half of "borderround": "10,10" gives 5 px corners.
    path.addRoundedRect(QRectF(rect()), borderRound_.width() / 2.0, borderRound_.height() / 2.0);
    p.fillPath(path, c);
  } else {
    p.fillRect(rect(), c);
  }
}

void Control::PaintBkImage(QPainter& p) { DrawImageAttribute(p, "bkimage", rect()); }

void Control::PaintStatusImage(QPainter&) {}

void Control::PaintText(QPainter& p) {
  if (text_.empty()) return;
  p.setFont(ControlFont());
  p.setPen(StateTextColor());
  p.drawText(TextRect(), textFlags_, QString::fromStdString(text_));
}

void Control::PaintBorder(QPainter& p) {
  QColor c = borderColor_;
  if (hot_ && hotBorderColor_.isValid()) c = hotBorderColor_;
  // Priority is focus, then hot, then normal; the size and validity check comes after the choice.
  if (focused_ && focusBorderColor_.isValid()) c = focusBorderColor_;
  if (borderSize_ <= 0 || !c.isValid()) return;
  QPen pen(c, borderSize_);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The rectangle is inset by half the pen width so the stroke lies inside: size 2 insets it by 1.
  QRectF r =
      QRectF(rect()).adjusted(borderSize_ / 2.0, borderSize_ / 2.0, -borderSize_ / 2.0, -borderSize_ / 2.0);
  if (borderRound_.width() > 0 || borderRound_.height() > 0) {
    p.drawRoundedRect(r, borderRound_.width() / 2.0, borderRound_.height() / 2.0);
  } else {
    p.drawRect(r);
  }
}

bool Control::HoverChangesLook() const {
  if (hotTextColor_.isValid() || hotBkColor_.isValid() || hotBorderColor_.isValid()) return true;
  // The hot images, set or not, count only when their text is not empty.
  for (const char* image : {"hotimage", "selectedhotimage", "thumbhotimage"}) {
    auto it = attributes_.find(image);
    if (it != attributes_.end() && !it->second.empty()) return true;
  }
  return false;
}

void Control::enterEvent(QEnterEvent* event) {
  // hot_ and the notification change on every enter; only the repaint depends on the look.
  hot_ = true;
  if (HoverChangesLook()) update();
  SendNotify(notify::kMouseEnter);
  QWidget::enterEvent(event);
}

void Control::leaveEvent(QEvent* event) {
  hot_ = false;
  if (HoverChangesLook()) update();
  SendNotify(notify::kMouseLeave);
  QWidget::leaveEvent(event);
}

void Control::mousePressEvent(QMouseEvent* event) {
  // An ignored press goes on to the parent widget.
  if (!IsInteractive()) {
    event->ignore();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    pushed_ = true;
    // The focus is taken only when a class has given this control a focus policy.
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    update();
  }
  event->accept();
}

void Control::mouseReleaseEvent(QMouseEvent* event) {
  if (!IsInteractive()) {
    event->ignore();
    return;
  }
  bool inside = rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    bool wasPushed = pushed_;
    pushed_ = false;
    update();
    // Only a press that began here and ends inside activates, so dragging off cancels the click.
    if (wasPushed && inside) Activate();
  } else if (event->button() == Qt::RightButton && inside) {
    OnRightClick(event->position().toPoint());
  }
  event->accept();
}

void Control::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!IsInteractive()) {
    event->ignore();
    return;
  }
  if (event->button() == Qt::LeftButton) {
    // A double click is a second press for buttons; items use it to activate.
    pushed_ = true;
    OnDoubleClick(event->position().toPoint());
  }
  event->accept();
}

void Control::keyPressEvent(QKeyEvent* event) {
  // Enter, Return and Space act like a click on interactive controls; other keys go to QWidget.
  if (IsInteractive() &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    Activate();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Control::focusInEvent(QFocusEvent* event) {
  switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      keyboardFocus_ = true;
      break;
    // Window activation and popups leave keyboardFocus_ as it was, so a ring shown before the
    // window lost focus comes back with it.
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
      break;  // the focus comes back as it went
    default:
      keyboardFocus_ = false;
      break;
  }
  focused_ = true;
  update();
  SendNotify(notify::kSetFocus);
  QWidget::focusInEvent(event);
}

void Control::focusOutEvent(QFocusEvent* event) {
  // keyboardFocus_ is kept on focus out, and the activation case above relies on this.
  focused_ = false;
  update();
  SendNotify(notify::kKillFocus);
  QWidget::focusOutEvent(event);
}

bool WantsEnterAndSpace(const QWidget* focus) {
  if (!focus) return false;
  // Line edits always get the keys; controls get them only with keyboard focus, and null gets
  // nothing.
  if (qobject_cast<const QLineEdit*>(focus)) return true;
  auto* c = dynamic_cast<const Control*>(focus);
  return c && c->HasKeyboardFocus();
}

}  // namespace pelmora::ui
