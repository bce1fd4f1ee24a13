/*
 * Wraps a frameless QLineEdit inside a Control, so skin attributes drive the editor's look while
 * the Control paints the state images behind it. The constructor routes the line edit's user edits
 * and Enter key to notifications. It also filters the line edit's focus events, so the outer
 * control knows when to draw its focused image. Attributes that change colour, font, alignment or
 * padding restyle the child and reposition it through resizeEvent. The stylesheet keeps the
 * child's background transparent so the painted images show through.
 */
#include "ui/edit.h"

#include <QEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

namespace pelmora::ui {

Edit::Edit(QWidget* parent) : Control(parent), edit_(new QLineEdit(this)) {
  edit_->setFrame(false);
  // The child's focus and show events reach eventFilter below, which keeps focused_ in step and
  // raises the focus notifications.
  edit_->installEventFilter(this);
  // textEdited fires only for user edits, not for setText, so SetText raises no "textchanged".
  // Using edit_ as the context ends both connections when the child is destroyed.
  QObject::connect(edit_, &QLineEdit::textEdited, edit_, [this] { SendNotify(notify::kTextChanged); });
  QObject::connect(edit_, &QLineEdit::returnPressed, edit_, [this] { SendNotify(notify::kReturn); });
  // Focus given to the Edit itself is passed on to the line edit.
  setFocusProxy(edit_);
  UpdateStyle();
}

std::string Edit::GetText() const { return edit_->text().toStdString(); }

void Edit::SetText(const std::string& text) { edit_->setText(QString::fromStdString(text)); }

bool Edit::Activate() {
  if (!Control::Activate()) return false;
  edit_->setFocus(Qt::OtherFocusReason);
  return true;
}

bool Edit::ApplyAttribute(const std::string& n, std::string_view v) {
  if (n == "text") {
    SetText(std::string(v));
  } else if (n == "password") {
    edit_->setEchoMode(ParseBool(v) ? QLineEdit::Password : QLineEdit::Normal);
  } else if (n == "readonly") {
    edit_->setReadOnly(ParseBool(v));
  } else if (n == "maxchar") {
    // A maxchar that does not parse falls back to 32767, QLineEdit's own default limit.
    edit_->setMaxLength(ParseInt(v).value_or(32767));
  } else if (n == "numberonly") {
    if (ParseBool(v)) {
      // The validator is parented to edit_. The pattern accepts digits only, and also accepts
      // empty text.
      edit_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit_));
    } else {
      edit_->setValidator(nullptr);
    }
  } else if (n == "prompttext") {
    edit_->setPlaceholderText(QString::fromStdString(std::string(v)));
  } else {
    // Unknown names go to Control. The four text-appearance attributes also restyle the child and
    // lay it out again. resizeEvent ignores its argument, so passing null is allowed.
    bool known = Control::ApplyAttribute(n, v);
    if (n == "textcolor" || n == "font" || n == "align" || n == "textpadding") {
      UpdateStyle();
      resizeEvent(nullptr);
    }
    return known;
  }
  return true;
}

void Edit::UpdateStyle() {
  QColor c = GetTextColor();
  edit_->setStyleSheet(QString("QLineEdit { background: transparent; color: %1; border: none; "
                               "selection-background-color: rgba(255,255,255,60); }")
                           .arg(c.name(QColor::HexArgb)));
  edit_->setFont(ControlFont());
  // Only the horizontal bits of the text flags are used; a single-line editor is always centred
  // vertically.
  edit_->setAlignment(Qt::Alignment(TextFlags() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

void Edit::resizeEvent(QResizeEvent*) {
  QRect r = TextRect();
  // Without an explicit textpadding, the editor fills the control inset by 6 pixels on each side:
  // a 100x24 control puts it at x 6 with width 88.
  if (GetAttribute("textpadding").empty()) r = rect().adjusted(6, 0, -6, 0);
  edit_->setGeometry(r);
}

bool Edit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::FocusIn) {
      focused_ = true;
      update();
      SendNotify(notify::kSetFocus);
    } else if (event->type() == QEvent::FocusOut) {
      focused_ = false;
      update();
      SendNotify(notify::kKillFocus);
    } else if (event->type() == QEvent::Show) {
      // Each time the child is shown it is restyled from the current text colour and font.
      UpdateStyle();
    }
  }
  // Events are passed on to Control, so watching the child never swallows its focus events.
  return Control::eventFilter(watched, event);
}

void Edit::PaintStatusImage(QPainter& p) {
  // Precedence is disabled, focused, hot, normal; each step falls through when its image attribute
  // draws nothing.
  if (!isEnabled() && DrawImageAttribute(p, "disabledimage", rect())) return;
  if (focused_ && DrawImageAttribute(p, "focusedimage", rect())) return;
  if (hot_ && DrawImageAttribute(p, "hotimage", rect())) return;
  DrawImageAttribute(p, "normalimage", rect());
}

}  // namespace pelmora::ui
