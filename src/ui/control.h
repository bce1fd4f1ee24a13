#pragma once
// The base of every skin control. A control is a Qt widget with a skin name
// and string attributes; everything the skin, the layout files and the
// program set goes through SetAttribute(), so a name means one thing
// everywhere. It paints, in this order: background colour, background image,
// the image of its current state, its text and its border.

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/attribute.h"
#include "ui/notify.h"

namespace pelmora::ui {

class Window;

class Control : public QWidget {
 public:
  explicit Control(QWidget* parent = nullptr);
  ~Control() override;

  // The skin toolkit's class name ("ButtonUI", "OptionUI", ...), which layout
  // files use to decide which images to set.
  virtual std::string GetClass() const { return "ControlUI"; }

  std::string GetName() const;
  void SetName(const std::string& name);
  Window* GetWindow() const;
  Control* GetParentControl() const;

  // Attribute names are compared without regard to letter case. Unknown
  // names are kept and can be read back with GetAttribute.
  void SetAttribute(std::string_view name, std::string_view value);
  // The text last given to an attribute (empty when never set).
  std::string GetAttribute(std::string_view name) const;

  virtual std::string GetText() const { return text_; }
  virtual void SetText(const std::string& text);
  const std::string& GetTextId() const { return textId_; }
  void SetTextId(const std::string& id);
  // Asks the text source again; keeps the text when it has none.
  void ReloadText();
  std::string GetToolTip() const;
  void SetToolTip(const std::string& tip);

  // Own visibility flag, independent of whether the window is shown.
  // Height the text takes when the control is `width` wide, its text
  // padding included (word-wrapped when the control breaks words).
  int TextHeightFor(int width) const;
  bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool IsEnabled() const { return isEnabled(); }
  virtual void SetEnabled(bool enabled);
  bool IsMouseEnabled() const { return mouseEnabled_; }
  void SetMouseEnabled(bool enabled);

  // Position in window client coordinates as edges (left, top, right, bottom).
  Edges GetPos() const;
  // For a floating control: its rectangle in the parent. For a laid-out one:
  // its fixed width and height.
  void SetPos(const Edges& pos);
  bool IsFloat() const { return float_; }
  void SetFloat(bool f);
  int GetFixedWidth() const { return fixedWidth_; }
  int GetFixedHeight() const { return fixedHeight_; }
  void SetFixedWidth(int w);
  void SetFixedHeight(int h);
  QMargins GetPadding() const { return padding_; }
  void SetPadding(const QMargins& m);
  QSize MinSize() const { return minSize_; }
  QSize MaxSize() const { return maxSize_; }
  // Float position given by "pos", relative to the parent.
  const Edges& FloatPos() const { return pos_; }

  QColor GetBkColor() const { return bkColor_; }
  void SetBkColor(const QColor& c);
  QColor GetTextColor() const { return textColor_; }
  void SetTextColor(const QColor& c);

  // Current text of an image attribute ("normalimage", "bkimage", ...).
  std::string GetImage(std::string_view attribute) const { return GetAttribute(attribute); }

  // Selection, for the classes that have it (options, check boxes, items).
  virtual bool IsSelected() const { return false; }
  virtual void Selected(bool /*selected*/, bool /*notify*/ = true) {}
  void Select(bool selected = true) { Selected(selected, true); }
  // Value, for sliders and progress bars.
  virtual int GetValue() const { return 0; }
  virtual void SetValue(int /*value*/) {}

  // Acts as a user's click would (buttons click, options select, combos drop
  // down). False when the control is hidden or disabled.
  bool Click() { return Activate(); }

  void SendNotify(const char* type, uintptr_t wParam = 0, intptr_t lParam = 0);

  // Focused, and reached with the keyboard (Tab, a shortcut): the focus ring
  // shows and Enter and Space act on it.
  bool HasKeyboardFocus() const { return focused_ && keyboardFocus_; }

  // User data slot for the program ("userdata" attribute).
  std::string GetUserData() const { return GetAttribute("userdata"); }

 protected:
  // Handles one attribute; lowerName is in lower case. Returns false when
  // the name is not one of this class's, so that a base class may try.
  virtual bool ApplyAttribute(const std::string& lowerName, std::string_view value);
  virtual bool Activate();
  // Controls the user acts on take mouse presses; the others let them pass to
  // their parent (and so to the window's caption drag).
  virtual bool IsInteractive() const { return false; }

  void paintEvent(QPaintEvent* event) override;
  virtual void PaintBkColor(QPainter& p);
  virtual void PaintBkImage(QPainter& p);
  virtual void PaintStatusImage(QPainter& p);
  virtual void PaintText(QPainter& p);
  virtual void PaintBorder(QPainter& p);
  void PaintFocusRing(QPainter& p);

  // Whether the control looks different under the mouse. Only those repaint
  // on enter and leave: a modal window opening or closing sends them to
  // every control under the cursor, the window's root among them, and a
  // repaint of the root is one of the whole window.
  virtual bool HoverChangesLook() const;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  virtual void OnRightClick(const QPoint& /*pos*/) {}
  virtual void OnDoubleClick(const QPoint& /*pos*/) {}

  // Draws the image named by an image attribute; false when none was drawn.
  bool DrawImageAttribute(QPainter& p, std::string_view attribute, const QRect& rect);
  QFont ControlFont() const;
  QColor StateTextColor() const;
  QColor StateBkColor() const;
  QRect TextRect() const;
  int TextFlags() const { return textFlags_; }
  // Lets the parent lay its children out again after a size change.
  void NeedParentUpdate();

  bool hot_ = false;
  bool pushed_ = false;
  bool focused_ = false;
  bool keyboardFocus_ = false;  // how the focus last came
  int textFlags_;

 private:
  friend class ControlAccess;
  std::map<std::string, std::string> attributes_;
  std::string text_;
  std::string textId_;
  bool visible_ = true;
  bool mouseEnabled_ = true;
  bool float_ = false;
  bool hasPos_ = false;
  Edges pos_;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
  QSize minSize_{0, 0};
  QSize maxSize_{9999, 9999};
  QMargins padding_;
  QMargins textPadding_;
  QColor bkColor_, hotBkColor_, pushedBkColor_, selectedBkColor_, disabledBkColor_;
  QColor textColor_{0xE6, 0xE8, 0xEE};
  QColor hotTextColor_, pushedTextColor_, selectedTextColor_, disabledTextColor_;
  QColor borderColor_, hotBorderColor_, focusBorderColor_;
  int borderSize_ = 0;
  QSize borderRound_{0, 0};
  std::string font_;
};

// Whether the focused widget gets Enter and Space even in a window that
// keeps them from buttons the mouse pressed: a text field, or a control the
// user reached with the keyboard.
bool WantsEnterAndSpace(const QWidget* focus);

}  // namespace pelmora::ui
