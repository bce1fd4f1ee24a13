/*
 * Builds a QMenu from an XML skin file and wraps it in a Menu handle. MenuWidget deletes its Menu
 * in its destructor, and WA_DeleteOnClose schedules the widget's deletion on close, so the Menu
 * object goes away with a closed menu. menu_ is a QPointer, so each method does nothing once the
 * widget is gone. Each item becomes a QAction named by the item's name. Triggering an item posts
 * kMenuCommand with that name to the owner window's handle.
 */
#include "ui/menu.h"

#include "log/log.h"
#include "ui/attribute.h"
#include "ui/messages.h"
#include "ui/popup_style.h"
#include "ui/resources.h"
#include "ui/text_source.h"
#include "ui/window.h"
#include "ui/xml_node.h"

namespace pelmora::ui {

namespace {
// The QMenu owns the Menu object, so both go together.
class MenuWidget : public QMenu {
 public:
  explicit MenuWidget(QWidget* parent) : QMenu(parent) {}
  ~MenuWidget() override { delete owner_; }
  Menu* owner_ = nullptr;
};
}  // namespace

Menu* Menu::Create(Window* owner, const std::string& skinFile) {
  std::string path = ResolveSkinFile(skinFile);
  XmlNode root;
  std::string error;
  // Failure returns null before any widget is created.
  if (path.empty() || !ParseXmlFile(path, root, error)) {
    log::Error("ui: menu %s: %s", skinFile.c_str(), path.empty() ? "file not found" : error.c_str());
    return nullptr;
  }
  PopupColors colors;
  // Colours that do not parse leave the PopupColors defaults in place.
  if (auto c = ParseColor(root.Attr("bkcolor"))) colors.background = *c;
  if (auto c = ParseColor(root.Attr("textcolor"))) colors.text = *c;
  if (auto c = ParseColor(root.Attr("hotbkcolor"))) colors.hot = *c;

  auto* widget = new MenuWidget(owner);
  widget->setAttribute(Qt::WA_DeleteOnClose);
  widget->setStyleSheet(PopupStyleSheet(colors));
  if (owner) widget->setFont(owner->GetFont(root.Attr("font")));
  auto* menu = new Menu;
  widget->owner_ = menu;
  menu->menu_ = widget;
  // Each action's lambda holds the handle by value. With no owner, choosing an item posts nothing.
  std::shared_ptr<WindowHandle> target = owner ? owner->Handle() : nullptr;
  for (const XmlNode& item : root.children) {
    // A separator is either flagged or tagged "Separator" in any case. It still takes an action
    // slot, so it counts for the index-based SetItemEnabled.
    if (ParseBool(item.Attr("separator")) || EqualsNoCase(item.tag, "Separator")) {
      widget->addSeparator();
      continue;
    }
    std::string text = item.Attr("text");
    std::string textId = item.Attr("textid");
    if (!textId.empty() && GetTextSource()) {
      // A translated text replaces the text attribute only when the text source has one for the
      // id.
      if (auto t = GetTextSource()->QueryControlText(textId, "MenuElementUI")) text = *t;
    }
    std::string name = item.Attr("name");
    QAction* action = widget->addAction(QString::fromStdString(text));
    action->setObjectName(QString::fromStdString(name));
    // Only the exact text "false" disables an item.
    action->setEnabled(item.Attr("enabled", "true") != "false");
    QObject::connect(action, &QAction::triggered, widget, [target, name] {
      if (target) target->Post(Message{kMenuCommand, 0, 0, name});
    });
  }
  return menu;
}

void Menu::SetItemEnabled(int index, bool enabled) {
  if (!menu_) return;
  auto actions = menu_->actions();
  // Indexes count separators; out-of-range indexes are ignored.
  if (index >= 0 && index < actions.size()) actions[index]->setEnabled(enabled);
}

void Menu::SetItemEnabled(const std::string& name, bool enabled) {
  if (!menu_) return;
  for (QAction* a : menu_->actions()) {
    // Every action with the name changes, duplicates included.
    if (a->objectName().toStdString() == name) a->setEnabled(enabled);
  }
}

std::vector<std::string> Menu::ItemNames() const {
  std::vector<std::string> out;
  if (!menu_) return out;
  for (QAction* a : menu_->actions()) {
    // Separators are skipped; an unnamed item contributes an empty name.
    if (!a->isSeparator()) out.push_back(a->objectName().toStdString());
  }
  return out;
}

void Menu::Popup(const QPoint& globalPos) {
  if (menu_) menu_->popup(globalPos);
}

bool Menu::Choose(const std::string& name) {
  if (!menu_) return false;
  for (QAction* a : menu_->actions()) {
    // A disabled match is passed over, so a later enabled item of the same name can still be
    // chosen.
    if (!a->isSeparator() && a->objectName().toStdString() == name && a->isEnabled()) {
      a->trigger();
      // Closing schedules the widget's deletion, and with it this Menu, so the caller must not
      // keep using the pointer.
      menu_->close();
      return true;
    }
  }
  return false;
}

void Menu::Close() {
  if (menu_) menu_->close();
}

}  // namespace pelmora::ui
