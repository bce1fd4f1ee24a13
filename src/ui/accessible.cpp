/*
 * Gives skin controls, skin windows and the line edits inside Edit controls their Qt accessible
 * interfaces through one installed factory. A control's kind is worked out afresh on every query
 * by KindOf: an "accrole" attribute first, then its class, then whether it is interactive or
 * named. That kind drives its role, states, actions and which value or text interface it offers.
 * FlatAccessible rewires parent and child navigation so controls of kind kNone vanish with their
 * children moving up, and an Edit is replaced by its line edit. The Announce functions send change
 * events only while an accessibility client is active.
 */
#include "ui/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QValidator>
#include <algorithm>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <string>

#include "ui/attribute.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/edit.h"
#include "ui/label.h"
#include "ui/list.h"
#include "ui/notify.h"
#include "ui/slider.h"
#include "ui/text_source.h"
#include "ui/tree_view.h"
#include "ui/window.h"

namespace pelmora::ui {

// What a control is to assistive technology.
enum class AccessKind {
  kNone,  // left out of the tree: layout and decoration
  kButton,
  kRadio,
  kTab,
  kCheck,
  kLabel,
  kImage,
  kEdit,
  kSlider,
  kProgress,
  kCombo,
  kList,
  kListItem,
  kTree,
  kTreeItem,
};

// Reads the protected state of controls for their accessible interface.
class ControlAccess {
 public:
  static bool Interactive(const Control* c) { return c->IsInteractive(); }
  static bool Pushed(const Control* c) { return c->pushed_; }
};

namespace {

// Case-insensitive lookup in a nine-entry table. Kinds such as edit, slider or tree item cannot be
// chosen this way. Any name outside the table gives nullopt, so KindOf falls back to the class.
std::optional<AccessKind> KindFromAttribute(const std::string& role) {
  static const std::pair<const char*, AccessKind> kRoles[] = {
      {"none", AccessKind::kNone},   {"button", AccessKind::kButton}, {"radio", AccessKind::kRadio},
      {"tab", AccessKind::kTab},     {"check", AccessKind::kCheck},   {"label", AccessKind::kLabel},
      {"image", AccessKind::kImage}, {"list", AccessKind::kList},     {"listitem", AccessKind::kListItem},
  };
  for (const auto& [name, kind] : kRoles)
    if (EqualsNoCase(role, name)) return kind;
  return std::nullopt;
}

AccessKind KindOf(const Control* c) {
  // The attribute overrides the class; CSpectrumViewUI's "image" role, for example, is decided
  // here.
  if (auto k = KindFromAttribute(c->GetAttribute("accrole"))) return *k;
  // The first matching check wins, so a control deriving from several of these classes gets the
  // kind checked earliest, for example CheckBox before Option before Button.
  if (dynamic_cast<const TreeNode*>(c)) return AccessKind::kTreeItem;
  if (dynamic_cast<const TreeView*>(c)) return AccessKind::kTree;
  if (dynamic_cast<const ListItem*>(c)) return AccessKind::kListItem;
  if (dynamic_cast<const List*>(c)) return AccessKind::kList;
  if (dynamic_cast<const CheckBox*>(c)) return AccessKind::kCheck;
  // An Option without a group toggles on its own and reads as a check box; with a group it is a
  // radio button.
  if (auto* o = dynamic_cast<const Option*>(c)) return o->GetGroup().empty() ? AccessKind::kCheck : AccessKind::kRadio;
  if (dynamic_cast<const Button*>(c)) return AccessKind::kButton;
  if (dynamic_cast<const Edit*>(c)) return AccessKind::kEdit;
  if (dynamic_cast<const Slider*>(c)) return AccessKind::kSlider;
  if (dynamic_cast<const Progress*>(c)) return AccessKind::kProgress;
  if (dynamic_cast<const Combo*>(c)) return AccessKind::kCombo;
  if (dynamic_cast<const Label*>(c)) {
    // A label counts as image-only when it has neither text nor a text id but does have a
    // "bkimage".
    bool imageOnly = c->GetText().empty() && c->GetTextId().empty() && !c->GetAttribute("bkimage").empty();
    if (!imageOnly) return AccessKind::kLabel;
    // A picture without a name is decoration.
    return c->GetAttribute("accname").empty() && c->toolTip().isEmpty() ? AccessKind::kNone : AccessKind::kImage;
  }
  // Any other class the user acts on (a custom control, a clickable layout)
  // behaves as a button.
  if (ControlAccess::Interactive(c)) return AccessKind::kButton;
  // A control that is not interactive but has an accname reads as a label; anything else is left
  // out, and its children take its place.
  if (!c->GetAttribute("accname").empty()) return AccessKind::kLabel;
  return AccessKind::kNone;
}

// kNone maps to Grouping for the case where Qt asks about such a widget directly, even though
// navigation skips it.
QAccessible::Role RoleOf(AccessKind k) {
  switch (k) {
    case AccessKind::kNone:
      return QAccessible::Grouping;
    case AccessKind::kButton:
      return QAccessible::Button;
    case AccessKind::kRadio:
      return QAccessible::RadioButton;
    case AccessKind::kTab:
      return QAccessible::PageTab;
    case AccessKind::kCheck:
      return QAccessible::CheckBox;
    case AccessKind::kLabel:
      return QAccessible::StaticText;
    case AccessKind::kImage:
      return QAccessible::Graphic;
    case AccessKind::kEdit:
      return QAccessible::EditableText;
    case AccessKind::kSlider:
      return QAccessible::Slider;
    case AccessKind::kProgress:
      return QAccessible::ProgressBar;
    case AccessKind::kCombo:
      return QAccessible::ComboBox;
    case AccessKind::kList:
      return QAccessible::List;
    case AccessKind::kListItem:
      return QAccessible::ListItem;
    case AccessKind::kTree:
      return QAccessible::Tree;
    case AccessKind::kTreeItem:
      return QAccessible::TreeItem;
  }
  // Reached only for a value outside the enumerators.
  return QAccessible::Client;
}

// Decides whether actionNames offers a press action; all other kinds keep Qt's default actions.
bool Actionable(AccessKind k) {
  switch (k) {
    case AccessKind::kButton:
    case AccessKind::kRadio:
    case AccessKind::kTab:
    case AccessKind::kCheck:
    case AccessKind::kCombo:
    case AccessKind::kListItem:
    case AccessKind::kTreeItem:
      return true;
    default:
      return false;
  }
}

// Widgets that stand in the tree for a widget: itself, or the children of a
// widget left out of it. An Edit is represented by its line edit, which
// brings Qt's own text interface.
void CollectAccessibleChildren(QWidget* parent, QList<QWidget*>& out) {
  // Children are visited in object order, which sets the child indexes that child() and
  // indexOfChild() use.
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Windows and menus are separate top-level objects, not children in this tree.
    if (!w || w->isWindow() || qobject_cast<QMenu*>(w)) continue;
    auto* c = dynamic_cast<Control*>(w);
    if (c && KindOf(c) == AccessKind::kNone) {
      // Recursion flattens nested containers of kind kNone until it reaches widgets that are in
      // the tree.
      CollectAccessibleChildren(w, out);
    } else if (auto* e = dynamic_cast<Edit*>(w)) {
      // The Edit's own children are not visited; only its line edit appears.
      out.append(e->LineEdit());
    } else {
      out.append(w);
    }
  }
}

QList<QWidget*> AccessibleChildren(QWidget* parent) {
  QList<QWidget*> out;
  CollectAccessibleChildren(parent, out);
  return out;
}

// The nearest ancestor that is in the tree (an Edit is not: its line edit
// stands for it).
QWidget* AccessibleParent(QWidget* w) {
  // A window is the top of its tree; the nullptr makes FlatAccessible::parent fall back to Qt's
  // answer.
  if (w->isWindow()) return nullptr;
  QWidget* p = w->parentWidget();
  while (p && !p->isWindow()) {
    auto* c = dynamic_cast<Control*>(p);
    // Climbs past controls left out of the tree and past an Edit, so a line edit's parent is the
    // first in-tree widget above its Edit. The loop stops at any widget that is not a Control, or
    // at a window, which is then returned.
    if (!c || (KindOf(c) != AccessKind::kNone && !dynamic_cast<Edit*>(c))) break;
    p = p->parentWidget();
  }
  return p;
}

std::string TextOf(const std::string& id, const Control* c) {
  // Empty when there is no id, no text source, or the source has no text for this id and class.
  if (id.empty()) return {};
  if (TextSource* source = GetTextSource()) {
    if (auto text = source->QueryControlText(id, c->GetClass())) return *text;
  }
  return {};
}

// The texts of the labels inside a row, for rows that have no name of their own.
void CollectLabelTexts(const QWidget* w, QStringList& out) {
  for (QObject* o : w->children()) {
    auto* child = dynamic_cast<Control*>(o);
    // Non-Control children and hidden controls are skipped together with everything below them.
    if (!child || !child->IsVisible()) continue;
    // A label with text is taken without searching its children; an empty label is searched like
    // any other control.
    if (dynamic_cast<Label*>(child) && !child->GetText().empty())
      out << QString::fromStdString(child->GetText());
    else
      CollectLabelTexts(child, out);
  }
}

// The name is the first non-empty of: own text, accname text, tooltip. A row with none of these is
// named by its labels, so a list item holding labels "Mouse" and "Wireless" reads "Mouse
// Wireless".
QString NameOf(const Control* c, AccessKind kind) {
  std::string name;
  // A field's or a combo's text is its value, not its name.
  if (kind != AccessKind::kEdit && kind != AccessKind::kCombo) name = c->GetText();
  if (name.empty()) name = TextOf(c->GetAttribute("accname"), c);
  if (name.empty()) name = c->toolTip().toStdString();
  if (name.empty() && (kind == AccessKind::kListItem || kind == AccessKind::kTreeItem)) {
    QStringList texts;
    CollectLabelTexts(c, texts);
    return texts.join(' ');
  }
  return QString::fromStdString(name);
}

// A widget whose parent and children in the tree skip the layout
// containers between.
class FlatAccessible : public QAccessibleWidget {
 public:
  using QAccessibleWidget::QAccessibleWidget;
  QAccessibleInterface* parent() const override {
    QWidget* p = AccessibleParent(widget());
    return p ? QAccessible::queryAccessibleInterface(p) : QAccessibleWidget::parent();
  }
  // The flattened list is rebuilt on every call, so childCount, child and indexOfChild agree as
  // long as the widgets do not change between calls.
  int childCount() const override { return static_cast<int>(AccessibleChildren(widget()).size()); }
  QAccessibleInterface* child(int index) const override {
    QList<QWidget*> children = AccessibleChildren(widget());
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    // A widget that is not in the flattened list gives -1.
    return static_cast<int>(AccessibleChildren(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
  }
};

class ControlAccessible : public FlatAccessible, public QAccessibleValueInterface, public QAccessibleTextInterface {
 public:
  // The Client role given here is never reported, since role() is overridden.
  explicit ControlAccessible(Control* c) : FlatAccessible(c, QAccessible::Client) {}

  Control* control() const { return static_cast<Control*>(widget()); }
  // Recomputed on every call, so changes to attributes or text take effect without a new
  // interface.
  AccessKind kind() const { return KindOf(control()); }

  QAccessible::Role role() const override { return RoleOf(kind()); }

  QString text(QAccessible::Text t) const override {
    Control* c = control();
    switch (t) {
      case QAccessible::Name:
        return NameOf(c, kind());
      case QAccessible::Description: {
        // The tooltip, unless it already is the name.
        QString tip = c->toolTip();
        // A button with no text and the tooltip "Save" is named "Save" by NameOf, so it gets no
        // description.
        return tip == NameOf(c, kind()) ? QString() : tip;
      }
      case QAccessible::Value:
        if (kind() == AccessKind::kCombo) return QString::fromStdString(c->GetText());
        if (kind() == AccessKind::kSlider || kind() == AccessKind::kProgress)
          return QString::number(c->GetValue());
        return {};
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    Control* c = control();
    AccessKind k = kind();
    if (k == AccessKind::kCheck || k == AccessKind::kRadio || k == AccessKind::kTab) {
      s.checkable = true;
      s.checked = c->IsSelected();
    }
    if (k == AccessKind::kTab) s.selected = c->IsSelected();
    if (k == AccessKind::kListItem || k == AccessKind::kTreeItem) {
      s.selectable = true;
      s.selected = c->IsSelected();
    }
    if (k == AccessKind::kTreeItem) {
      // kTreeItem comes only from the TreeNode check in KindOf, since the role table has no tree
      // item, so this cast matches the object.
      auto* node = static_cast<TreeNode*>(c);
      // Only nodes with children report expanded or collapsed.
      if (node->GetChildCount() > 0) {
        s.expandable = true;
        s.expanded = node->IsExpanded();
        s.collapsed = !node->IsExpanded();
      }
    }
    if (k == AccessKind::kCombo) s.expandable = true;
    if (k == AccessKind::kLabel || k == AccessKind::kImage || k == AccessKind::kProgress) s.readOnly = true;
    // The pushed flag appears as pressed for every kind, not only for buttons.
    if (ControlAccess::Pushed(c)) s.pressed = true;
    return s;
  }


  // --- actions --------------------------------------------------------------
  QStringList actionNames() const override {
    AccessKind k = kind();
    if (!Actionable(k)) return QAccessibleWidget::actionNames();
    // Press always comes first; check boxes add toggle, combos add show-menu, and focusable
    // controls add set-focus, which doAction leaves to Qt.
    QStringList names{pressAction()};
    if (k == AccessKind::kCheck) names << toggleAction();
    if (k == AccessKind::kCombo) names << showMenuAction();
    if (control()->focusPolicy() != Qt::NoFocus) names << setFocusAction();
    return names;
  }

  void doAction(const QString& name) override {
    // All three names end in the same Click.
    if (name == pressAction() || name == toggleAction() || name == showMenuAction()) {
      // Later, from the event loop: the click may open a modal window, and
      // the client that asked must get its answer first.
      QTimer::singleShot(0, control(), [c = QPointer<Control>(control())] {
        // The timer belongs to the control, and the QPointer also checks that the control still
        // exists when the timer fires.
        if (c) c->Click();
      });
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  // --- value ----------------------------------------------------------------
  void* interface_cast(QAccessible::InterfaceType t) override {
    // Only sliders and progress bars get the value interface and only labels the text interface;
    // edits get theirs from EditAccessible.
    if (t == QAccessible::ValueInterface && (kind() == AccessKind::kSlider || kind() == AccessKind::kProgress))
      return static_cast<QAccessibleValueInterface*>(this);
    if (t == QAccessible::TextInterface && kind() == AccessKind::kLabel)
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QVariant currentValue() const override { return control()->GetValue(); }
  void setCurrentValue(const QVariant& value) override {
    // Only a Slider can be moved; for any other control the request is ignored.
    if (auto* s = dynamic_cast<Slider*>(control())) s->MoveTo(value.toInt());
  }
  QVariant maximumValue() const override { return static_cast<Progress*>(control())->GetMaxValue(); }
  QVariant minimumValue() const override { return static_cast<Progress*>(control())->GetMinValue(); }
  QVariant minimumStepSize() const override {
    if (auto* s = dynamic_cast<Slider*>(control())) return s->GetChangeStep();
    return 1;
  }

  // --- text of a label: read only, no caret -------------------------------
  QString Text() const { return QString::fromStdString(control()->GetText()); }
  // For the text "Volume", text(1, 4) gives "olu".
  QString text(int start, int end) const override { return Text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  // A label has no selection and no caret, so every selection call reports nothing or does
  // nothing.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // The whole text is one attribute run with no attributes.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }
};

// The line edit inside an Edit stands for the Edit in the tree: Qt's own
// interface for it has no name and would not know the skin's, so it gets
// one of ours, with the text interfaces a screen reader and the tests use.
class EditAccessible : public FlatAccessible,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
 public:
  EditAccessible(QLineEdit* line, Edit* edit) : FlatAccessible(line, QAccessible::EditableText), edit_(edit) {}

  QLineEdit* line() const { return static_cast<QLineEdit*>(widget()); }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: {
        // A field without a name of its own is named by its prompt text.
        QString name = NameOf(edit_, AccessKind::kEdit);
        // The Edit's name comes from its accname or tooltip; the placeholder text serves only when
        // both are empty.
        return name.isEmpty() ? line()->placeholderText() : name;
      }
      case QAccessible::Description:
        return edit_->toolTip() == NameOf(edit_, AccessKind::kEdit) ? QString() : edit_->toolTip();
      case QAccessible::Value:
        return line()->displayText();  // dots for a password
      default:
        return QAccessibleWidget::text(t);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // editable and readOnly are always opposite, both taken from the line edit.
    s.editable = !line()->isReadOnly();
    s.readOnly = line()->isReadOnly();
    s.passwordEdit = line()->echoMode() != QLineEdit::Normal;
    s.selectableText = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // --- text -------------------------------------------------------------
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // A QLineEdit has one selection, so only index 0 can report one; its end is the start plus the
    // selected length.
    if (index == 0 && line()->hasSelectedText()) {
      *start = line()->selectionStart();
      *end = *start + static_cast<int>(line()->selectedText().size());
    }
  }
  int selectionCount() const override { return line()->hasSelectedText() ? 1 : 0; }
  // Adding a selection replaces the current one, since only one can exist.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { line()->deselect(); }
  // QLineEdit takes a start and a length, not an end.
  void setSelection(int, int start, int end) override { line()->setSelection(start, end - start); }
  int cursorPosition() const override { return line()->cursorPosition(); }
  void setCursorPosition(int position) override { line()->setCursorPosition(position); }
  // Offsets count displayed characters, so for a password they index the echo characters.
  QString text(int start, int end) const override { return line()->displayText().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(line()->displayText().size()); }
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint& point) const override {
    // The global point is mapped into the line edit's own coordinates first.
    return line()->cursorPositionAt(line()->mapFromGlobal(point));
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  // --- editing: as typing would, with the same notification ------------------
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    // A read-only or disabled field ignores the request without any notification.
    if (line()->isReadOnly() || !line()->isEnabled()) return;
    QString now = line()->text();
    start = std::clamp(start, 0, static_cast<int>(now.size()));
    // Offsets are clamped into the text and end never falls below start: for "abc", replaceText(5,
    // 1, "x") becomes (3, 3) and gives "abcx".
    end = std::clamp(end, start, static_cast<int>(now.size()));
    QString next = now.left(start) + text + now.mid(end);
    // A result longer than the maximum length is rejected whole, not truncated.
    if (line()->maxLength() < next.size()) return;
    if (const QValidator* v = line()->validator()) {
      int pos = 0;
      // Only Invalid rejects; an Intermediate result is accepted, as it would be while typing.
      if (v->validate(next, pos) == QValidator::Invalid) return;
    }
    line()->setText(next);
    // The caret lands just after the inserted text.
    line()->setCursorPosition(start + static_cast<int>(text.size()));
    edit_->SendNotify(notify::kTextChanged);
  }

 private:
  Edit* edit_;  // owns the line edit, so outlives this
};

class WindowAccessible : public FlatAccessible {
 public:
  // A window with a parent widget is reported as a dialog.
  explicit WindowAccessible(Window* w)
      : FlatAccessible(w, w->parentWidget() ? QAccessible::Dialog : QAccessible::Window) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    auto* w = static_cast<Window*>(widget());
    // The title control's text is preferred; without one, or when it is empty, the Qt window title
    // is used.
    if (Control* title = w->TitleControl().empty() ? nullptr : w->FindControl(w->TitleControl())) {
      if (!title->GetText().empty()) return QString::fromStdString(title->GetText());
    }
    return w->windowTitle();
  }
};

// Controls have no meta-object of their own, so Qt asks with "QWidget".
QAccessibleInterface* Factory(const QString& /*className*/, QObject* object) {
  // Returning nullptr leaves the object to Qt's own interfaces.
  if (!object || !object->isWidgetType()) return nullptr;
  if (auto* line = qobject_cast<QLineEdit*>(object)) {
    // A line edit not directly inside an Edit keeps Qt's interface.
    if (auto* edit = dynamic_cast<Edit*>(line->parentWidget())) return new EditAccessible(line, edit);
    return nullptr;
  }
  // Control is checked first, so a widget that is both a Control and a Window gets the control
  // interface.
  if (auto* c = dynamic_cast<Control*>(object)) return new ControlAccessible(c);
  if (auto* w = dynamic_cast<Window*>(object)) return new WindowAccessible(w);
  return nullptr;
}

void Announce(QAccessibleEvent& event) {
  if (QAccessible::isActive()) QAccessible::updateAccessibility(&event);
}

void AnnounceState(Control* control, QAccessible::State changed) {
  if (!QAccessible::isActive()) return;
  QAccessibleStateChangeEvent event(control, changed);
  Announce(event);
}

}  // namespace

void InstallAccessibility() {
  // Repeated calls install the factory only once.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
}

void AnnounceNameChanged(Control* control) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(control, QAccessible::NameChanged);
  Announce(event);
}

void AnnounceCheckedChanged(Control* control) {
  // Only the checked flag is set, telling the client which state changed.
  QAccessible::State changed;
  changed.checked = true;
  AnnounceState(control, changed);
}

void AnnounceSelectedChanged(Control* control) {
  QAccessible::State changed;
  changed.selected = true;
  AnnounceState(control, changed);
}

void AnnounceValueChanged(Control* control) {
  if (!QAccessible::isActive()) return;
  // A combo's value is the chosen item's text.
  QVariant value = dynamic_cast<Combo*>(control) ? QVariant(QString::fromStdString(control->GetText()))
                                                 : QVariant(control->GetValue());
  QAccessibleValueChangeEvent event(control, value);
  Announce(event);
}

}  // namespace pelmora::ui
