#pragma once
// Lists. A List is a scrolling vertical layout of rows; a row is a
// ListLabelElement (one text) or a ListContainerElement (any controls, often
// built from a skin fragment). Clicking a row raises "itemclick" from the row
// and selects it, which raises "itemselect" from the list (wParam the new
// index, lParam the old). A right click raises "itemrclick", a double click
// "itemactivate". The list's "item..." attributes style every row that does
// not set its own.

#include "ui/container.h"
#include "ui/label.h"

namespace pelmora::ui {

class List;

// What every row has: its list, a selected state and the row events.
class ListItem {
 public:
  virtual ~ListItem() = default;
  List* GetOwner() const { return owner_; }
  void SetOwner(List* owner) { owner_ = owner; }
  bool IsItemSelected() const { return itemSelected_; }
  void SetItemSelected(bool s) { itemSelected_ = s; }

 protected:
  List* owner_ = nullptr;
  bool itemSelected_ = false;
};

class ListLabelElement : public Label, public ListItem {
 public:
  using Label::Label;
  std::string GetClass() const override { return "ListLabelElementUI"; }
  bool IsSelected() const override { return IsItemSelected(); }
  void Selected(bool selected, bool notify = true) override;

 protected:
  bool IsInteractive() const override { return true; }
  bool Activate() override;
  void PaintStatusImage(QPainter& p) override;
  void OnRightClick(const QPoint& pos) override;
  void OnDoubleClick(const QPoint& pos) override;
};

class ListContainerElement : public Container, public ListItem {
 public:
  using Container::Container;
  std::string GetClass() const override { return "ListContainerElementUI"; }
  bool IsSelected() const override { return IsItemSelected(); }
  void Selected(bool selected, bool notify = true) override;

 protected:
  bool IsInteractive() const override { return true; }
  bool Activate() override;
  void PaintStatusImage(QPainter& p) override;
  void OnRightClick(const QPoint& pos) override;
  void OnDoubleClick(const QPoint& pos) override;
};

class List : public VerticalLayout {
 public:
  explicit List(QWidget* parent = nullptr);
  std::string GetClass() const override { return "ListUI"; }

  int GetCurSel() const { return curSel_; }
  // Selects the row (-1 clears); raises "itemselect" when notify is set and
  // the selection changes.
  bool SelectItem(int index, bool notify = true);
  // Builds a row from the window's fragment (a fragment name or a skin file)
  // and appends it; returns the row or null when the fragment is unknown.
  Control* AddFromFragment(const std::string& fragment);

  // Row events, called by the rows.
  void ItemClicked(Control* item);

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;
  void OnItemAdded(Control* item) override;
  void OnItemRemoved(int index) override;

 private:
  int curSel_ = -1;
};

}  // namespace pelmora::ui
