#pragma once
// A drop-down list. Shows the selected item's text; a click raises
// "predropdown", opens the list and raises "dropdown". Choosing an item (or
// SelectItem from the program) raises "itemselect" with wParam the new index
// and lParam the old one. Items come from ListLabelElement children in the
// skin or from AddItem.

#include <QMenu>
#include <QPointer>
#include <vector>

#include "ui/control.h"
#include "ui/popup_style.h"

namespace pelmora::ui {

class Combo : public Control {
 public:
  explicit Combo(QWidget* parent = nullptr);
  ~Combo() override;
  std::string GetClass() const override { return "ComboUI"; }

  struct Item {
    std::string name;
    std::string text;
    std::string userData;
  };
  int GetCount() const { return static_cast<int>(items_.size()); }
  int AddItem(const Item& item);
  bool RemoveAt(int index);
  void RemoveAll();
  const Item* GetItem(int index) const;
  int GetCurSel() const { return curSel_; }
  bool SelectItem(int index, bool notify = true);
  std::string GetText() const override;

  // The open drop-down, or null.
  QMenu* DropDown() const { return dropDown_; }
  bool IsDropped() const;
  void CloseDropDown();

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;
  bool IsInteractive() const override { return true; }
  bool Activate() override;
  // Up and Down choose the previous and next item; Alt+Down and F4 open the list.
  void keyPressEvent(QKeyEvent* event) override;
  void PaintStatusImage(QPainter& p) override;
  void PaintText(QPainter& p) override;

 private:
  std::vector<Item> items_;
  int curSel_ = -1;
  PopupColors colors_;
  QPointer<QMenu> dropDown_;
};

}  // namespace pelmora::ui
