/*
 * Fills the category drop-down from a fixed table, places the window from the model's layout file,
 * and maps between drop-down positions and categories in both directions. InitWindow adds the
 * items and applies the layout before the base InitWindow runs, so the base set-up works on a
 * filled drop-down and a placed layout. Choosing an item is passed on through OnCategoryChosen.
 * CurrentCategory and ShowCategory read and set the drop-down and the "MouseKey_switch" tab.
 */
#include "app/pop_mouse_key_sel.h"

#include "app/msg_wnd.h"
#include "log/log.h"
#include "profile/mouse_page.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/layout_file.h"

namespace pelmora::app {
namespace {

constexpr const char* kCategoryCombo = "combo_MouseKeySel";

// One drop-down row: the category it stands for, its language id and the text used when the
// language lacks that id.
struct CategoryText {
  profile::Category category;
  const char* id;
  const char* fallback;
};
// In the order of the pages of "MouseKey_switch".
constexpr CategoryText kCategories[] = {
    {profile::Category::Mouse, "pk_cat_mouse", "Mouse"},
    {profile::Category::ShortCut, "pk_cat_shortcut", "Shortcuts"},
    {profile::Category::Macro, "pk_cat_macro", "Macros"},
    {profile::Category::Media, "pk_cat_media", "Media"},
    {profile::Category::DPI, "pk_cat_dpi", "DPI"},
    {profile::Category::Mode, "pk_cat_mode", "Profiles"},
    {profile::Category::Led, "pk_cat_led", "Lighting"},
    {profile::Category::Keyboard, "pk_cat_keyboard", "Key combination"},
    {profile::Category::Gun, "pk_cat_gun", "Gun macros"},
};

}  // namespace

void PopMouseKeySel::InitWindow() {
  if (auto* combo = Find<ui::Combo>(kCategoryCombo)) {
    // Items are added in table order, so drop-down index i stands for kCategories[i]; each item
    // carries the category's option name and its translated text.
    for (const CategoryText& c : kCategories)
      combo->AddItem({profile::CategoryOptionName(c.category), Text(c.id, c.fallback), {}});
  }
  // The model's own placement; without the file the skin's layout stays.
  ui::CContainerAttributes layout;
  // The file lives under the device's own folder, for example folder +
  // "/Position/MouseKeySel.json".
  const std::string path = Page().device().folder + "/Position/MouseKeySel.json";
  // The callback gets the path and reports the problem twice: a log warning and a modeless message
  // box.
  auto result = layout.Load(path, [this](const std::string& p) {
    log::Warning("layout file %s cannot be opened: the skin's layout stays", p.c_str());
    CMsgWnd::ShowModeless(
        this, {}, Text("ks_json_missing", "The layout file of the key selection window cannot be opened."),
        Text("MessageOK", "OK"));
  });
  // Only a kOk load is applied; any other result leaves the positions from the skin.
  if (result == ui::CContainerAttributes::LoadResult::kOk) layout.Apply(*this);
  PopMouseKey::InitWindow();
}

void PopMouseKeySel::Notify(const ui::Notify& msg) {
  if (msg.Is(ui::notify::kItemSelect) && msg.senderName == kCategoryCombo) {
    const int index = static_cast<int>(msg.wParam);
    // wParam is the selected index; an index outside the table is ignored, and the message is
    // consumed either way without reaching the base Notify.
    if (index >= 0 && index < static_cast<int>(std::size(kCategories)))
      OnCategoryChosen(kCategories[index].category);
    return;
  }
  PopMouseKey::Notify(msg);
}

profile::Category PopMouseKeySel::CurrentCategory() const {
  auto* combo = Find<ui::Combo>(kCategoryCombo);
  // With no drop-down or no selection (-1), Mouse is reported.
  const int index = combo ? combo->GetCurSel() : -1;
  return index >= 0 && index < static_cast<int>(std::size(kCategories)) ? kCategories[index].category
                                                                        : profile::Category::Mouse;
}

void PopMouseKeySel::ShowCategory(profile::Category c) {
  // Both the drop-down and the tab are indexed by the enum's integer value, so the table order has
  // to follow the enum order.
  if (auto* combo = Find<ui::Combo>(kCategoryCombo)) combo->SelectItem(static_cast<int>(c), false);
  if (auto* tab = Find<ui::TabLayout>("MouseKey_switch")) tab->SelectItem(static_cast<int>(c));
}

}  // namespace pelmora::app
