#pragma once
// Layout controls. A Container gives each child its whole inner rectangle;
// VerticalLayout and HorizontalLayout stack their children, fixed sizes first
// and the rest sharing what is left; TabLayout shows one child at a time.
// Floating children ("float" true) are placed by their "pos" in the parent.

#include <vector>

#include "ui/control.h"

namespace pelmora::ui {

class Container : public Control {
 public:
  explicit Container(QWidget* parent = nullptr);
  std::string GetClass() const override { return "ContainerUI"; }

  int GetCount() const { return static_cast<int>(items_.size()); }
  Control* GetItemAt(int index) const;
  int GetItemIndex(const Control* item) const;
  // Takes ownership; the item becomes a child widget.
  bool Add(Control* item);
  bool AddAt(Control* item, int index);
  // Deletes the item.
  bool Remove(Control* item);
  bool RemoveAt(int index);
  void RemoveAll();

  QMargins GetInset() const { return inset_; }
  int GetChildPadding() const { return childPadding_; }
  int GetScrollPos() const { return scrollPos_; }
  int GetScrollRange() const { return scrollRange_; }
  void SetScrollPos(int pos);

  // Places the children; called on resize and whenever a child changes size.
  void Relayout();

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;
  virtual void LayoutItems(const QRect& inner);
  virtual void OnItemAdded(Control* /*item*/) {}
  // index -1: all items went.
  virtual void OnItemRemoved(int /*index*/) {}
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Children that take part in the flow: visible and not floating.
  std::vector<Control*> FlowItems() const;
  void PlaceFloat(Control* item);

  bool vscroll_ = false;
  int scrollPos_ = 0;
  int scrollRange_ = 0;
  int childAlign_ = 0;  // Qt alignment of the children block along the flow, 0 = fill

 private:
  std::vector<Control*> items_;
  QMargins inset_;
  int childPadding_ = 0;
  bool inLayout_ = false;

  friend class VerticalLayout;
  friend class HorizontalLayout;
};

class VerticalLayout : public Container {
 public:
  using Container::Container;
  std::string GetClass() const override { return "VerticalLayoutUI"; }

 protected:
  void LayoutItems(const QRect& inner) override;
};

class HorizontalLayout : public Container {
 public:
  using Container::Container;
  std::string GetClass() const override { return "HorizontalLayoutUI"; }

 protected:
  void LayoutItems(const QRect& inner) override;
};

class TabLayout : public Container {
 public:
  using Container::Container;
  std::string GetClass() const override { return "TabLayoutUI"; }

  int GetCurSel() const { return curSel_; }
  // Shows page index and hides the others; raises "tabselect" (wParam the
  // new page, lParam the old one) when the page changes.
  bool SelectItem(int index);

 protected:
  bool ApplyAttribute(const std::string& n, std::string_view v) override;
  void OnItemAdded(Control* item) override;

 private:
  int curSel_ = -1;
};

// A vertical layout that takes part in mouse handling: it reports the
// pointer entering and leaving it and raises "click" for a click on its own
// background, where a plain layout lets the press through to the window.
class VerticalLayoutEx : public VerticalLayout {
 public:
  using VerticalLayout::VerticalLayout;
  std::string GetClass() const override { return "VerticalLayoutExUI"; }

 protected:
  bool IsInteractive() const override { return true; }
  bool Activate() override;
};

}  // namespace pelmora::ui
