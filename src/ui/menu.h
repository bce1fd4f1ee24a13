#pragma once
// Context menus described by skin files:
//   <Menu><MenuElement name="show" text="Show" textid="..."/>
//         <MenuElement separator="true"/> ...</Menu>
// The chosen item reaches the owner window as message 1027 (kMenuCommand)
// with the item's name as payload text. A menu deletes itself when closed.

#include <QMenu>
#include <QPointer>
#include <string>
#include <vector>

namespace pelmora::ui {

class Window;

class Menu {
 public:
  // Null (and logged) when the skin file cannot be read.
  static Menu* Create(Window* owner, const std::string& skinFile);

  // Enables or disables the item at index (separators count).
  void SetItemEnabled(int index, bool enabled);
  void SetItemEnabled(const std::string& name, bool enabled);
  std::vector<std::string> ItemNames() const;
  void Popup(const QPoint& globalPos);
  // Acts as if the user had chosen the item; false for an unknown or
  // disabled item.
  bool Choose(const std::string& name);
  void Close();
  QMenu* Widget() const { return menu_; }

 private:
  Menu() = default;
  QPointer<QMenu> menu_;
};

}  // namespace pelmora::ui
