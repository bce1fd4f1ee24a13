/*
 * Implements list rows and list selection. A row forwards selection to its owning List, which
 * keeps curSel_ as the selection and updates every row's flag, repaints it and announces changes.
 * A row without an owner only toggles its own flag. Activating a row raises "itemclick" and then
 * asks the list to select it. The list copies its "item..." attributes to rows: when one is set,
 * to every current row; when a row is added, only for values the row lacks. OnItemAdded and
 * OnItemRemoved shift curSel_ so it stays on the same row.
 */
#include "ui/list.h"

#include <QPainter>

#include "ui/accessible.h"
#include "ui/skin_loader.h"
#include "ui/window.h"

namespace pelmora::ui {

namespace {
// The list attributes that style rows, and the row attribute each becomes.
constexpr std::pair<const char*, const char*> kItemAttributes[] = {
    {"itemtextcolor", "textcolor"},
    {"itemselectedtextcolor", "selectedtextcolor"},
    {"itemhottextcolor", "hottextcolor"},
    {"itembkcolor", "bkcolor"},
    {"itemselectedbkcolor", "selectedbkcolor"},
    {"itemhotbkcolor", "hotbkcolor"},
    {"itemfont", "font"},
    {"itemalign", "align"},
    {"itemtextpadding", "textpadding"},
    {"itemheight", "height"},
    {"itemselectedimage", "selectedimage"},
    {"itemhotimage", "hotimage"},
    {"itemimage", "normalimage"},
};

}  // namespace

// Rows ----------------------------------------------------------------------

void ListLabelElement::Selected(bool selected, bool notify) {
  if (owner_) {
    // Deselecting any row passes -1, which clears the list's whole selection even when this row
    // was not the selected one.
    owner_->SelectItem(selected ? owner_->GetItemIndex(this) : -1, notify);
  } else {
    SetItemSelected(selected);
    update();
  }
}

bool ListLabelElement::Activate() {
  if (!Label::Activate()) return false;
  // "itemclick" goes out before the list selects the row, so it precedes "itemselect".
  SendNotify(notify::kItemClick);
  if (owner_) owner_->ItemClicked(this);
  return true;
}

void ListLabelElement::PaintStatusImage(QPainter& p) {
  // Precedence is selected, hot, normal, each falling through when nothing is drawn.
  if (IsItemSelected() && DrawImageAttribute(p, "selectedimage", rect())) return;
  if (hot_ && DrawImageAttribute(p, "hotimage", rect())) return;
  DrawImageAttribute(p, "normalimage", rect());
}

void ListLabelElement::OnRightClick(const QPoint&) { SendNotify(notify::kItemRClick); }
void ListLabelElement::OnDoubleClick(const QPoint&) { SendNotify(notify::kItemActivate); }

void ListContainerElement::Selected(bool selected, bool notify) {
  if (owner_) {
    owner_->SelectItem(selected ? owner_->GetItemIndex(this) : -1, notify);
  } else {
    SetItemSelected(selected);
    update();
  }
}

bool ListContainerElement::Activate() {
  if (!Container::Activate()) return false;
  SendNotify(notify::kItemClick);
  if (owner_) owner_->ItemClicked(this);
  return true;
}

void ListContainerElement::PaintStatusImage(QPainter& p) {
  if (IsItemSelected() && DrawImageAttribute(p, "selectedimage", rect())) return;
  if (hot_ && DrawImageAttribute(p, "hotimage", rect())) return;
  DrawImageAttribute(p, "normalimage", rect());
}

void ListContainerElement::OnRightClick(const QPoint&) { SendNotify(notify::kItemRClick); }
void ListContainerElement::OnDoubleClick(const QPoint&) { SendNotify(notify::kItemActivate); }

// List ----------------------------------------------------------------------

List::List(QWidget* parent) : VerticalLayout(parent) { vscroll_ = true; }

bool List::SelectItem(int index, bool notify) {
  // Valid indexes run from -1 to count-1; anything else changes nothing and returns false.
  if (index < -1 || index >= GetCount()) return false;
  // Reselecting the current row succeeds without a notification.
  if (index == curSel_) return true;
  int old = curSel_;
  curSel_ = index;
  for (int i = 0; i < GetCount(); ++i) {
    // Children that are not rows are skipped, but they still count toward the indexes.
    if (auto* item = dynamic_cast<ListItem*>(GetItemAt(i))) {
      bool was = item->IsItemSelected();
      item->SetItemSelected(i == index);
      GetItemAt(i)->update();
      // Only rows whose state flipped are announced, typically the old row and the new one.
      if (was != (i == index)) AnnounceSelectedChanged(GetItemAt(i));
    }
  }
  // A cleared selection sends -1 cast to uintptr_t, that is, all bits set.
  if (notify) SendNotify(notify::kItemSelect, static_cast<uintptr_t>(index), old);
  return true;
}

void List::ItemClicked(Control* item) { SelectItem(GetItemIndex(item)); }

Control* List::AddFromFragment(const std::string& fragment) {
  Window* w = GetWindow();
  // Fragments are resolved through the window, so a list not yet in a window builds nothing.
  if (!w) return nullptr;
  return SkinLoader::BuildFragment(*w, fragment, this);
}

bool List::ApplyAttribute(const std::string& n, std::string_view v) {
  for (const auto& [listName, itemName] : kItemAttributes) {
    if (n == listName) {
      for (int i = 0; i < GetCount(); ++i) {
        Control* c = GetItemAt(i);
        // Only row children receive the value, under the row's own attribute name.
        if (dynamic_cast<ListItem*>(c)) c->SetAttribute(itemName, v);
      }
      return true;
    }
  }
  return VerticalLayout::ApplyAttribute(n, v);
}

void List::OnItemAdded(Control* item) {
  auto* row = dynamic_cast<ListItem*>(item);
  if (!row) return;
  row->SetOwner(this);
  for (const auto& [listName, itemName] : kItemAttributes) {
    std::string value = GetAttribute(listName);
    // A row's own value wins; the list value fills only attributes the row leaves empty.
    if (!value.empty() && item->GetAttribute(itemName).empty()) item->SetAttribute(itemName, value);
  }
  // Inserting before the selected row moves the selection with it.
  int index = GetItemIndex(item);
  // An appended row has index count-1 and never shifts the selection. With curSel_ 2, inserting at
  // index 1 moves it to 3. With no selection (-1), the test always fails.
  if (curSel_ >= index && index < GetCount() - 1) ++curSel_;
}

// Removing the selected row clears the selection. With curSel_ 3, removing row 1 gives 2.
void List::OnItemRemoved(int index) {
  // Keep the selection on the same row when another row goes away.
  if (index < 0 || index == curSel_)
    curSel_ = -1;
  else if (index < curSel_)
    --curSel_;
}

}  // namespace pelmora::ui
