/*
 * Drives the macro page of the main window. MacroUI binds the skin's controls to a
 * macro::MacroPage, which holds the editing state over the macro library: the tree of groups and
 * macros, the event list, the cycle and random-delay options, and the list of key bindings. Notify
 * dispatches control notifications to page operations, and the Show functions then refresh the
 * controls from the page. Tree nodes are mapped to group and macro GUIDs in nodes_, so indices are
 * found again after every rebuild. During a recording, keys come either from the window's key
 * messages or from a keyboard capture that posts messages, guarded by watchdog timers; a timing
 * test runs on a worker thread that posts its report back.
 */
#include "app/macro_ui.h"

#include <QAction>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWindow>
#include <any>
#include <iterator>
#include <filesystem>
#include <sstream>

#include "app/macro_editors.h"
#include "app/msg_wnd.h"
#include "log/log.h"
#include "macro/decrypt_file.h"
#include "macro/group_cipher.h"
#include "macro/group_import.h"
#include "macro/mac_vk_and_text.h"
#include "platform/atomic_file.h"
#include "platform/ini.h"
#include "macro/text.h"
#include "ui/button.h"
#include "ui/container.h"
#include "ui/edit.h"
#include "ui/find_in.h"
#include "ui/layout_file.h"
#include "ui/list.h"
#include "ui/menu.h"
#include "ui/resources.h"
#include "ui/skin_loader.h"
#include "ui/tree_view.h"
#include "ui/window.h"
#include "ui/xml_node.h"

namespace pelmora::app {

namespace {

constexpr const char* kLayoutFile = "./res/MacroDock/Macro.json";
// The two arrays are parallel: the option at index i stands for the cycle type at the same index,
// and ShowCycle and Notify walk them together.
constexpr const char* kCycleOptions[] = {"opt_Macro_CycleTimes", "opt_Macro_CycleUntilClick",
                                         "opt_Macro_CycleUntilRelease", "opt_Macro_ClickUntilRelease"};
constexpr uint8_t kCycleTypes[] = {macro::kCycleTimes, macro::kCycleUntilClick, macro::kCycleUntilRelease,
                                   macro::kClickUntilRelease};

using ui::FindIn;

// Codes 241 to 245 get the mouse icon, XY and delay have their own, and every other code gets the
// keyboard icon.
std::string TypeIcon(uint8_t code) {
  if (code >= 241 && code <= 245) return "MacroDock/png/mouse.png";
  if (code == macro::kCodeXY) return "MacroDock/png/move.png";
  if (code == macro::kCodeDelay) return "MacroDock/png/delay.png";
  return "MacroDock/png/KB2.png";
}

std::string StateIcon(uint8_t state) {
  if (state == macro::kStatePress) return "MacroDock/png/KeyDown.png";
  if (state == macro::kStateRelease) return "MacroDock/png/KeyUp.png";
  // States 3 to 6 map to the numbered icons 1.png to 4.png; state 5, for example, gives
  // "MacroDock/png/3.png". Any other state besides press and release gets no icon.
  if (state >= 3 && state <= 6) return "MacroDock/png/" + std::to_string(state - 2) + ".png";
  return {};
}

// Parses each node skin once and keeps it for the rest of the run. The returned pointer stays
// valid because std::map does not move elements on insert. A failed parse is not cached, so it is
// retried and logged on each call.
const ui::XmlNode* NodeSkin(const std::string& file) {
  static std::map<std::string, ui::XmlNode> cache;
  auto it = cache.find(file);
  if (it != cache.end()) return &it->second;
  ui::XmlNode node;
  std::string error;
  if (!ui::ParseXmlFile(ui::ResolveSkinFile(file), node, error)) {
    log::Error("macro page: %s: %s", file.c_str(), error.c_str());
    return nullptr;
  }
  return &cache.emplace(file, std::move(node)).first->second;
}

}  // namespace

// The page keeps library_ and this object, and reads and writes res/Set.ini under dataRoot, the
// same file as settingsFile_.
MacroUI::MacroUI(ui::Window& window, const LanguageFile& language, const std::string& dataRoot)
    : window_(window),
      language_(language),
      library_(macro::LibraryPaths::Under(dataRoot)),
      page_(library_, *this, dataRoot + "/res/Set.ini"),
      settingsFile_(dataRoot + "/res/Set.ini") {
  // The page looks its texts up through this object, so a language change is seen on its next
  // lookup.
  page_.SetTexts([this](const std::string& key) { return Text(key); });
}

MacroUI::~MacroUI() {
  capture_.reset();  // the keyboards go back before anything else
  // The worker polls timingCancel_. The join then waits for MeasureTiming to return before the
  // flag it reads goes away.
  timingCancel_ = true;
  if (timing_.joinable()) timing_.join();
}

std::string MacroUI::Text(const std::string& key) const {
  // The three lists are searched in order and the first that has the key wins; a key found in none
  // gives an empty string.
  for (const TextList* list : {&language_.Macro, &language_.MacroUI, &language_.MacroPopUI})
    if (auto t = FindText(*list, key)) return *t;
  return {};
}

std::string MacroUI::TextOrKey(const std::string& key) const {
  std::string t = Text(key);
  // Empty text falls back to the key itself, so a missing translation shows the key rather than
  // nothing.
  return t.empty() ? key : t;
}

ui::Control* MacroUI::Find(const char* name) const { return window_.FindControl(name); }

void MacroUI::Init() {
  tree_ = window_.Find<ui::TreeView>("tre_Macro_GroupDisplay");
  list_ = window_.Find<ui::List>("list_Macro_KeyDisplay");
  renameEdit_ = window_.Find<ui::Edit>("EditGrpNodeAll");
  // Without either control the page stays unbound; BuildTree and ShowRows check these for null.
  if (!tree_ || !list_) {
    log::Error("macro page: the skin lacks the tree or the event list");
    return;
  }
  LanguageChanged();
  library_.SetMessageBox([this](const macro::MessageBoxRequest& r) {
    // When set, box_ replaces the message box; the text is passed both as its key and as its text.
    if (box_) {
      box_(r.text, r.text, false);
    } else {
      CMsgWnd::MessageBox(&window_, r.title, r.text, 0, r.button);
    }
  });
  // An edit must not wait for the whole library to reach the disk; a write
  // that fails later brings the page back to what the file holds.
  library_.WriteInBackground([handle = window_.Handle()] {
    // Only the window handle is captured, and the failure is posted to the window instead of being
    // handled inside the writer's callback.
    handle->Post(ui::Message{kMsgMacroSaveFailed, 0, 0, {}});
  });
  // Open must run before BuildTree and ShowMacro, which read the page's chosen group and macro.
  page_.Open();
  BuildTree();
  ShowMacro();
  ShowRandomDelay();
  ShowCaptureOption();
  if (ui::Control* t = Find("Edit_Macro_Time")) {
    t->SetText("1");
    t->SetEnabled(false);
  }
  ui::CContainerAttributes layout;
  // A layout file that fails to load leaves the skin's own layout. Warnings raised while loading
  // show the "Json Warn" message.
  if (layout.Load(kLayoutFile, [this](const std::string&) { Message("Json Warn"); }) ==
      ui::CContainerAttributes::LoadResult::kOk)
    layout.Apply(window_);
}

void MacroUI::LanguageChanged() {
  macro::MacroTexts t;
  // Only keys that have a translation override the defaults of MacroTexts, so a partial language
  // file keeps the built-in texts for the rest.
  auto set = [this](std::string& field, const char* key) {
    std::string text = Text(key);
    if (!text.empty()) field = text;
  };
  set(t.error, "Error");
  set(t.importErr, "ImportErr");
  set(t.messageOk, "MessageOK");
  set(t.messageCancel, "MessageCancel");
  set(t.xyWarn, "XYWarnStr");
  set(t.exceed, "Exceed");
  set(t.tip, "Tip");
  library_.SetTexts(t);
  // Key names follow the layout; the recording's held keys are scan codes
  // and stay as they are.
  if (!page_.recording() && page_.macroOpen()) ShowRows(SelectedRow());
}

// --- boxes -------------------------------------------------------------------------

void MacroUI::Message(const std::string& key) {
  // box_ receives the untranslated key and the text; false tells it no answer is wanted.
  std::string text = TextOrKey(key);
  if (box_) {
    box_(key, text, false);
    return;
  }
  CMsgWnd::MessageBox(&window_, TextOrKey("Tip"), text, 0, TextOrKey("MessageOK"));
}

bool MacroUI::Confirm(const std::string& key) {
  std::string text = TextOrKey(key);
  // Both paths count only an answer of 1 as agreement; the real box gets both button texts.
  if (box_) return box_(key, text, true) == 1;
  return CMsgWnd::MessageBox(&window_, TextOrKey("Tip"), text, 1, TextOrKey("MessageOK"),
                             TextOrKey("MessageCancel")) == 1;
}

// --- tree ----------------------------------------------------------------------------

void MacroUI::BuildTree() {
  if (!tree_) return;
  // rebuilding_ makes OnTreeSelect ignore selection notifications sent while the tree is cleared
  // and refilled.
  rebuilding_ = true;
  CancelRename();
  tree_->SelectItem(-1, false);
  // Updates are paused so the tree repaints once after all nodes are in.
  tree_->setUpdatesEnabled(false);
  tree_->RemoveAll();
  nodes_.clear();
  const ui::XmlNode* groupSkin = NodeSkin("node.xml");
  const ui::XmlNode* macroSkin = NodeSkin("node2.xml");
  // Each node gets the skin's attributes first, then the fixed ones; tag 1 marks a group and tag 2
  // a macro. A skin that failed to parse still yields a node, only without its styling.
  auto add = [this](const ui::XmlNode* skin, ui::TreeNode* parent, const std::u16string& name, int tag) {
    auto* node = new ui::TreeNode();
    tree_->AddNode(node, parent);
    if (skin)
      for (const auto& [k, v] : skin->attributes) node->SetAttribute(k, v);
    node->SetAttribute("noprefix", "true");
    node->SetAttribute("tag", std::to_string(tag));
    node->SetText(macro::Utf16ToUtf8(name));
    return node;
  };
  for (const macro::MacroGroup& g : library_.groups()) {
    ui::TreeNode* gn = add(groupSkin, nullptr, g.name, 1);
    // Group nodes map to an empty macro GUID, which is how the rest of the class tells groups from
    // macros.
    nodes_[gn] = {g.guid, {}};
    for (const macro::MacroEntry& e : g.macros) nodes_[add(macroSkin, gn, e.name, 2)] = {g.guid, e.guid};
  }
  tree_->setUpdatesEnabled(true);
  rebuilding_ = false;
  // Puts the selection back on whatever the page has open, found again by GUID.
  SelectNodeOfPage();
}

// Finds the tree node for a group index and a macro index by comparing GUIDs. A macro of -1 asks
// for the group node, matched by its empty macro GUID. Out-of-range indices give null, and the
// search is linear over nodes_.
ui::TreeNode* MacroUI::Node(int group, int macro) const {
  const auto& groups = library_.groups();
  if (group < 0 || group >= static_cast<int>(groups.size())) return nullptr;
  const std::string& gg = groups[group].guid;
  std::string mg;
  if (macro >= 0) {
    if (macro >= static_cast<int>(groups[group].macros.size())) return nullptr;
    mg = groups[group].macros[macro].guid;
  }
  for (const auto& [node, ref] : nodes_)
    if (ref.groupGuid == gg && ref.macroGuid == mg) return const_cast<ui::TreeNode*>(node);
  return nullptr;
}

void MacroUI::SelectNodeOfPage() {
  if (!tree_) return;
  ui::TreeNode* n = Node(page_.group(), page_.macro());
  // Without a matching node, the selection is cleared.
  tree_->SelectItem(n ? tree_->GetItemIndex(n) : -1, false);
}

void MacroUI::OnTreeSelect(int index) {
  if (rebuilding_) return;
  // While recording, the tree cannot switch macros, so the old selection is put back.
  if (page_.recording()) {
    SelectNodeOfPage();
    return;
  }
  CancelRename();
  auto* node = dynamic_cast<ui::TreeNode*>(tree_->GetItemAt(index));
  auto it = nodes_.find(node);
  if (it == nodes_.end()) return;
  // A group node selects its group by finding the index from the GUID. A macro node the page
  // refuses to open changes nothing on screen.
  if (it->second.macroGuid.empty()) {
    for (size_t g = 0; g < library_.groups().size(); ++g)
      if (library_.groups()[g].guid == it->second.groupGuid) page_.SelectGroup(static_cast<int>(g));
  } else if (!page_.SelectMacro(it->second.groupGuid, it->second.macroGuid)) {
    return;
  }
  ShowMacro();
}

// --- the open macro ---------------------------------------------------------------------

void MacroUI::ShowMacro() {
  if (ui::Control* name = Find("lab_Macro_Name")) {
    if (page_.macroOpen()) {
      name->SetText(macro::Utf16ToUtf8(library_.workingName()));
    } else {
      name->SetText(TextOrKey("mac_none"));
    }
  }
  // -1 leaves the list with no selection.
  ShowRows(-1);
  ShowCycle();
  ShowBindings();
}

void MacroUI::FillRow(ui::Control* row, const macro::PageRow& r) {
  if (ui::Control* c = FindIn(row, "type"))
    c->SetAttribute("bkimage", "file='" + TypeIcon(r.code) + "' dest='0,6,25,31'");
  if (ui::Control* c = FindIn(row, "key")) c->SetText(r.text);
  if (ui::Control* c = FindIn(row, "option")) {
    std::string icon = StateIcon(r.state);
    // An empty icon clears the background, so a reused row does not keep the icon of the row it
    // showed before.
    c->SetAttribute("bkimage", icon.empty() ? std::string{} : "file='" + icon + "' dest='0,6,25,31'");
  }
  // Delays show as whole milliseconds; 250 gives "250 ms".
  if (ui::Control* c = FindIn(row, "delay")) c->SetText(std::to_string(r.delay) + " ms");
}

void MacroUI::ShowRows(int select) {
  if (!list_) return;
  list_->setUpdatesEnabled(false);
  // The rows already built are filled again: building a row from its
  // fragment costs far more than refilling it, and an edit changes one row.
  const auto& rows = page_.rows();
  while (list_->GetCount() > static_cast<int>(rows.size())) list_->RemoveAt(list_->GetCount() - 1);
  // For example, with 3 rows shown and 5 in the page, rows 0 to 2 are refilled and two are built.
  // With 5 shown and 3 needed, the last two were removed above.
  for (size_t i = 0; i < rows.size(); ++i) {
    ui::Control* row = static_cast<int>(i) < list_->GetCount() ? list_->GetItemAt(static_cast<int>(i))
                                                                : list_->AddFromFragment("listitem.xml");
    // A fragment that fails to build leaves nothing to fill at that index.
    if (row) FillRow(row, rows[i]);
  }
  list_->setUpdatesEnabled(true);
  // An out-of-range select, such as -1 or an index past a list shortened by a delete, clears the
  // selection.
  list_->SelectItem(select >= 0 && select < list_->GetCount() ? select : -1, false);
  if (ui::Control* count = Find("lab_Macro_Count")) {
    count->SetText(page_.macroOpen() ? std::to_string(page_.rows().size()) + " " + TextOrKey("mac_events")
                                     : std::string{});
  }
}

int MacroUI::SelectedRow() const { return list_ ? list_->GetCurSel() : -1; }

void MacroUI::ShowCycle() {
  const bool open = page_.macroOpen();
  const uint8_t type = page_.cycleType();
  for (size_t i = 0; i < std::size(kCycleOptions); ++i) {
    if (ui::Control* o = Find(kCycleOptions[i])) {
      o->SetEnabled(open);
      // Only the option whose type matches the page's cycle type is checked, and none when no
      // macro is open.
      o->Selected(open && kCycleTypes[i] == type, false);
    }
  }
  if (ui::Control* t = Find("Edit_Macro_Time")) {
    // The count field is editable only for the repeat-times cycle; in every other case it shows 1.
    t->SetEnabled(open && type == macro::kCycleTimes);
    t->SetText(open && type == macro::kCycleTimes ? std::to_string(page_.repeatCount()) : "1");
  }
}

void MacroUI::ShowBindings() {
  // Bindings are taken once; the container is emptied and one row is built per binding from its
  // fragment. A fragment that fails to build stops the loop.
  auto bindings = page_.bindings();
  if (ui::Control* n = Find("label_bindkeys_num")) n->SetText(std::to_string(bindings.size()));
  if (ui::Control* info = Find("VLayout_BindKeys_Info")) info->SetVisible(!bindings.empty());
  auto* box = window_.Find<ui::Container>("VLayout_BindKeys");
  if (!box) return;
  box->RemoveAll();
  for (const macro::PageBinding& b : bindings) {
    ui::Control* row = ui::SkinLoader::BuildFragment(window_, "listBindkeys.xml", box);
    if (!row) break;
    if (ui::Control* c = FindIn(row, "DeviceName")) c->SetText(b.device);
    if (ui::Control* c = FindIn(row, "DeviceConfig")) c->SetText(b.config);
    if (ui::Control* c = FindIn(row, "DeviceKey")) c->SetText(b.key);
  }
}

void MacroUI::ShowRandomDelay() {
  const bool on = page_.randomDelay();
  if (ui::Control* o = Find("opt_Macro_RandomDelay")) o->Selected(on, false);
  if (ui::Control* t = Find("label_RandomDelay_tip")) t->SetVisible(on);
  if (ui::Control* e = Find("edit_Macro_MinRandomDelay")) {
    e->SetEnabled(on);
    // Both bounds are shown even while disabled, so switching random delay on shows the stored
    // range.
    e->SetText(std::to_string(page_.minRandomDelay()));
  }
  if (ui::Control* e = Find("edit_Macro_MaxRandomDelay")) {
    e->SetEnabled(on);
    e->SetText(std::to_string(page_.maxRandomDelay()));
  }
}

void MacroUI::CommitRandomDelay() {
  ui::Control* lo = Find("edit_Macro_MinRandomDelay");
  ui::Control* hi = Find("edit_Macro_MaxRandomDelay");
  if (!lo || !hi) return;
  // The page takes both texts, and redisplaying afterwards shows the values the page holds, so an
  // entry it did not take is replaced.
  page_.CommitRandomDelay(lo->GetText(), hi->GetText());
  ShowRandomDelay();
}

void MacroUI::CommitRepeat() {
  ui::Control* t = Find("Edit_Macro_Time");
  // A disabled field means another cycle type is chosen, so its text is no repeat count.
  if (!t || !page_.macroOpen() || !t->IsEnabled()) return;
  // CommitRepeat returns the text to show, which replaces what was typed.
  t->SetText(page_.CommitRepeat(t->GetText()));
}

// Commits the pending edits when the page is left, since commits otherwise wait for Return or a
// loss of focus. A recording in progress stops without a notice.
void MacroUI::Leave() {
  CommitRepeat();
  CommitRandomDelay();
  CommitRename();
  if (page_.recording()) StopRecording({});
}

void MacroUI::Reload() {
  // Skipped during a recording, so the rows being recorded are not replaced.
  if (page_.recording()) return;
  page_.Reload();
  BuildTree();
  ShowMacro();
}

// A failed background write stops any recording first. The page then goes back to the stored
// library, and the tree and open macro are rebuilt from it.
void MacroUI::SaveFailed() {
  if (page_.recording()) StopRecording({});
  page_.SaveFailed();
  BuildTree();
  ShowMacro();
}

// --- notifications --------------------------------------------------------------------

int MacroUI::RowOf(ui::Control* control) const {
  // Walks up from the sender to the list row that owns it, so a button inside a row gives that
  // row's index; controls outside the list give -1.
  for (QWidget* w = control; w; w = w->parentWidget()) {
    auto* row = dynamic_cast<ui::ListContainerElement*>(w);
    if (row && row->GetOwner() == list_) return list_->GetItemIndex(row);
  }
  return -1;
}

void MacroUI::Notify(const ui::Notify& msg) {
  const std::string& name = msg.senderName;
  // Tree selection is handled before the recording check, because OnTreeSelect itself puts the
  // selection back during a recording.
  if (msg.Is(ui::notify::kItemSelect) && name == "tre_Macro_GroupDisplay") {
    OnTreeSelect(static_cast<int>(msg.wParam));
    return;
  }
  // During a recording, selections, right clicks and double clicks are dropped.
  if (page_.recording() && (msg.Is(ui::notify::kItemSelect) || msg.Is(ui::notify::kItemRClick) ||
                            msg.Is(ui::notify::kTreeItemDbClick)))
    return;
  if (msg.Is(ui::notify::kItemRClick)) {
    auto* node = dynamic_cast<ui::TreeNode*>(msg.sender);
    // Only nodes this class built get a menu.
    if (node && nodes_.count(node)) OnTreeRightClick(node, QCursor::pos());
    return;
  }
  if (msg.Is(ui::notify::kTreeItemDbClick)) {
    if (auto* node = dynamic_cast<ui::TreeNode*>(msg.sender)) StartRename(node);
    return;
  }
  if (msg.Is(ui::notify::kReturn) || msg.Is(ui::notify::kKillFocus)) {
    if (name == "EditGrpNodeAll") {
      CommitRename();
    } else if (name == "Edit_Macro_Time") {
      CommitRepeat();
      // After Return, focus moves to btn_Macro_Temp so the field loses focus.
      if (msg.Is(ui::notify::kReturn))
        if (ui::Control* temp = Find("btn_Macro_Temp")) temp->setFocus(Qt::OtherFocusReason);
    } else if (name == "edit_Macro_MinRandomDelay" || name == "edit_Macro_MaxRandomDelay") {
      CommitRandomDelay();
    }
    return;
  }
  if (msg.Is(ui::notify::kSelectChanged) && name == "chk_Macro_Evdev") {
    const bool on = msg.sender && msg.sender->IsSelected();
    // The choice is stored at once. A failed write is only logged, and the checkbox keeps its new
    // state.
    if (!platform::Ini(settingsFile_).WriteInt("Macro", "CaptureKeyboards", on ? 1 : 0))
      log::Warning("macro page: the keyboard capture choice could not be saved to %s", settingsFile_.c_str());
    return;
  }
  if (msg.Is(ui::notify::kSelectChanged) && name == "opt_Macro_RandomDelay") {
    page_.SetRandomDelay(msg.sender && msg.sender->IsSelected());
    ShowRandomDelay();
    return;
  }
  if (!msg.Is(ui::notify::kClick)) return;

  if (name == "opt_Macro_AddMacGroup") {
    // The tree is rebuilt only when the page added something; ShowMacro runs either way.
    if (page_.AddGroup()) BuildTree();
    ShowMacro();
  } else if (name == "opt_Macro_AddNewMac") {
    if (page_.AddMacro()) BuildTree();
    ShowMacro();
  } else if (name == "btn_Macro_Record") {
    if (page_.recording()) {
      StopRecording({});
    } else {
      StartRecording();
    }
  } else if (name == "btn_Macro_TestPlay") {
    ToggleTimingTest();
  } else if (name == "btn_Macro_InsertKey") {
    OpenInsertMenu();
  } else if (name == "btn_Macro_Delete") {
    // DeleteRow returns the row to select next, or a negative value. The list is redrawn when
    // there is such a row or when the last row went.
    int next = page_.DeleteRow(SelectedRow());
    if (next >= 0 || page_.rows().empty()) ShowRows(next);
  } else if (name == "modify") {
    // The sender is a button inside a row, so the row comes from its place in the list.
    int row = RowOf(msg.sender);
    if (row >= 0 && row < static_cast<int>(page_.rows().size())) {
      const macro::PageRow& r = page_.rows()[row];
      list_->SelectItem(row, false);
      // The editor starts from a copy of the row. Its result comes back later through
      // EditorResult, which uses editorRow_.
      OpenEditor(macro::kEditMode, row, {r.code, r.text, r.state, r.delay});
    }
  } else {
    for (size_t i = 0; i < std::size(kCycleOptions); ++i) {
      if (name != kCycleOptions[i]) continue;
      // A cycle option clicked with no macro open changes nothing.
      if (!page_.macroOpen()) break;
      // Choosing repeat-times commits the typed count, or "1" when the field is missing, instead
      // of setting the type directly.
      if (kCycleTypes[i] == macro::kCycleTimes) {
        ui::Control* t = Find("Edit_Macro_Time");
        page_.CommitRepeat(t ? t->GetText() : "1");
      } else {
        page_.SetCycleType(kCycleTypes[i]);
      }
      ShowCycle();
    }
  }
}

// --- menus ------------------------------------------------------------------------------

void MacroUI::OnTreeRightClick(ui::TreeNode* node, const QPoint& globalPos) {
  CancelRename();
  // The GUIDs are kept rather than the node pointer. MenuCommand finds the indices from them
  // again, which still works after a rebuild.
  const NodeRef& ref = nodes_[node];
  menuNode_ = ref;
  menuNodeSet_ = true;
  // Group nodes, with an empty macro GUID, get the group menu; macro nodes get the macro menu.
  ui::Menu* menu = ui::Menu::Create(&window_, ref.macroGuid.empty() ? "marco_group_menu.xml" : "marco_menu.xml");
  if (menu) menu->Popup(globalPos);
}

void MacroUI::TreeRightClick(const QPoint& globalPos) {
  if (page_.recording()) return;
  // No node under the pointer: only what needs no group.
  menuNodeSet_ = false;
  ui::Menu* menu = ui::Menu::Create(&window_, "marco_group_menu.xml");
  if (!menu) return;
  for (const char* item : {"group_rename", "GroupDelete", "group_export", "group_export_encrypt"})
    menu->SetItemEnabled(item, false);
  menu->Popup(globalPos);
}

void MacroUI::MenuCommand(const std::string& item) {
  if (page_.recording()) return;
  // The node the menu was opened on, found again by its GUIDs.
  int group = -1, macro = -1;
  if (menuNodeSet_) {
    const auto& groups = library_.groups();
    for (size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].guid != menuNode_.groupGuid) continue;
      group = static_cast<int>(g);
      // When the macro GUID is empty or not found, macro stays -1.
      for (size_t m = 0; m < groups[g].macros.size(); ++m)
        if (groups[g].macros[m].guid == menuNode_.macroGuid) macro = static_cast<int>(m);
    }
  }
  if (item == "opt_InsertBefor" || item == "opt_InsertAfter") {
    page_.SetInsertPosition(item == "opt_InsertAfter" ? macro::kInsertAfter : macro::kInsertBefore);
    // Changing the position reopens the insert menu so an event type can be picked next.
    OpenInsertMenu();
  } else if (item.rfind("menu_Macro_Insert", 0) == 0) {
    // Items with the menu_Macro_Insert prefix are event types. NewEvent builds the event from the
    // item's name, and the editor inserts it relative to the selected row.
    if (page_.CanInsert()) OpenEditor(page_.insertPosition(), SelectedRow(), macro::MacroPage::NewEvent(item));
  } else if (item == "group_rename" || item == "marco_rename") {
    if (ui::TreeNode* n = Node(group, item == "marco_rename" ? macro : -1)) StartRename(n);
  } else if (item == "GroupDelete") {
    if (group >= 0 && page_.DeleteGroup(group)) {
      // If the deleted group was the open one, the first remaining group is selected.
      if (page_.group() < 0 && !library_.groups().empty()) page_.SelectGroup(0);
      BuildTree();
      ShowMacro();
    }
  } else if (item == "marco_delete") {
    if (group >= 0 && macro >= 0 && page_.DeleteMacro(group, macro)) {
      BuildTree();
      ShowMacro();
    }
  } else if (item == "group_reset") {
    if (page_.ResetLibrary()) {
      BuildTree();
      ShowMacro();
    }
  } else if (item == "group_import" || item == "group_import_decryption") {
    // Import inserts after the chosen group, so that group is selected first.
    if (group >= 0) page_.SelectGroup(group);
    Import(item == "group_import_decryption");
  } else if (item == "group_export" || item == "group_export_encrypt") {
    if (group >= 0) page_.SelectGroup(group);
    Export(item == "group_export_encrypt");
    // Export may have changed the page's group, so the tree selection follows it.
    SelectNodeOfPage();
  }
  // The menu's node is forgotten after each command.
  menuNodeSet_ = false;
}

void MacroUI::OpenInsertMenu() {
  if (!page_.CanInsert()) return;
  ui::Menu* menu = ui::Menu::Create(&window_, "PopMacroInsert.xml");
  if (!menu || !menu->Widget()) return;
  for (QAction* a : menu->Widget()->actions()) {
    const std::string n = a->objectName().toStdString();
    if (n == "opt_InsertBefor" || n == "opt_InsertAfter") {
      a->setCheckable(true);
      // Of the two position items, the one checked is the one that matches the page's insert
      // position.
      a->setChecked((n == "opt_InsertAfter") == (page_.insertPosition() == macro::kInsertAfter));
    }
  }
  QPoint at(0, 0);
  // The menu opens just below the insert button, or at the screen origin when the button is
  // missing.
  if (ui::Control* b = Find("btn_Macro_InsertKey")) at = b->mapToGlobal(QPoint(0, b->height()));
  menu->Popup(at);
}

// --- in-place rename ----------------------------------------------------------------------

void MacroUI::StartRename(ui::TreeNode* node) {
  // Renaming is refused during a recording and for nodes not built by BuildTree.
  if (!renameEdit_ || !node || page_.recording()) return;
  auto it = nodes_.find(node);
  if (it == nodes_.end()) return;
  // The GUIDs are kept, so the commit finds the item even if indices shift in the meantime.
  renameNode_ = it->second;
  renaming_ = true;
  QWidget* parent = renameEdit_->parentWidget();
  // The edit is placed over the node in its parent's coordinates and given the node's size, so it
  // stands in for the node's text.
  QPoint tl = node->mapTo(parent, QPoint(0, 0));
  renameEdit_->SetPos({tl.x(), tl.y(), tl.x() + node->width(), tl.y() + node->height()});
  renameEdit_->SetText(node->GetText());
  renameEdit_->SetVisible(true);
  renameEdit_->raise();
  renameEdit_->LineEdit()->selectAll();
  renameEdit_->LineEdit()->setFocus(Qt::OtherFocusReason);
}

void MacroUI::CancelRename() {
  if (!renaming_) return;
  renaming_ = false;
  // Hiding without reading the text discards the typed name.
  if (renameEdit_) renameEdit_->SetVisible(false);
}

void MacroUI::CommitRename() {
  if (!renaming_) return;
  // renaming_ is cleared before the edit is hidden. If hiding sends a kill-focus that calls
  // CommitRename again, that second call then returns at once.
  renaming_ = false;
  const std::string text = renameEdit_->GetText();
  renameEdit_->SetVisible(false);
  const auto& groups = library_.groups();
  // Only the group with the kept GUID is looked at; if it no longer exists, nothing is renamed.
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].guid != renameNode_.groupGuid) continue;
    bool changed = false;
    if (renameNode_.macroGuid.empty()) {
      changed = page_.RenameGroup(static_cast<int>(g), text);
    } else {
      for (size_t m = 0; m < groups[g].macros.size(); ++m)
        if (groups[g].macros[m].guid == renameNode_.macroGuid)
          changed = page_.RenameMacro(static_cast<int>(g), static_cast<int>(m), text);
    }
    // The tree is rebuilt only when the page took the new name.
    if (changed) {
      BuildTree();
      ShowMacro();
    }
    return;
  }
}

// --- editors ----------------------------------------------------------------------------------

void MacroUI::OpenEditor(int mode, int row, const macro::EditorEvent& event) {
  // The row is kept because the editor reports only a mode and an event; EditorResult applies them
  // to this row.
  editorRow_ = row;
  // The editor deletes itself when closed, so the returned pointer is not kept.
  OpenMacroEditor(window_, mode, event, language_);
}

void MacroUI::EditorResult(int mode, const macro::EditorEvent& event) {
  int at = page_.ApplyEditor(mode, editorRow_, event);
  // A negative answer from ApplyEditor leaves the list as it is.
  if (at >= 0) ShowRows(at);
}

void MacroUI::EditorCancelled() { editorRow_ = -1; }

// --- recording ----------------------------------------------------------------------------------

void MacroUI::ShowRecording(bool on) {
  if (ui::Control* b = Find("btn_Macro_Record")) {
    b->SetText(TextOrKey(on ? "mac_stop" : "mac_record"));
    b->SetAttribute("bkcolor", on ? "#FFE8364F" : "#FF1C1F26");
    b->SetAttribute("hotbkcolor", on ? "#FFF04A62" : "#FF262A33");
    b->SetAttribute("foreimage", std::string("file='MacroDock/png/record.png' source='") +
                                     (on ? "20,0,40,20" : "0,0,20,20") + "' dest='12,9,32,29'");
  }
  // The choice holds for a whole recording.
  if (ui::Control* option = Find("chk_Macro_Evdev")) option->SetEnabled(!on);
  if (ui::Control* hint = Find("lab_Macro_RecordHint")) {
    // The hint tells how keys are being taken: not recording, through the keyboard capture,
    // through the X11 grab, or only as keys sent to the window.
    const char* key = !on                ? "mac_record_hint"
                      : capture_         ? "mac_recording_evdev"
                      : keyboardGrabbed_ ? "mac_recording_grab"
                                         : "mac_recording";
    hint->SetText(TextOrKey(key));
    hint->SetAttribute("textcolor", on ? "#FFF04A62" : "#FF7D8490");
  }
}

void MacroUI::GrabKeyboard(bool on) {
  // On X11 the keyboard is held for the recording, so the desktop's own
  // shortcuts (Alt+Tab, Super, ...) are recorded instead of acted on. There
  // is no such grab for an ordinary client on Wayland.
  QWindow* handle = window_.windowHandle();
  // Only the xcb platform is tried; elsewhere keyboardGrabbed_ stays as it was.
  if (!handle || QGuiApplication::platformName() != "xcb") return;
  if (!on) {
    if (keyboardGrabbed_) handle->setKeyboardGrabEnabled(false);
    keyboardGrabbed_ = false;
    return;
  }
  // setKeyboardGrabEnabled reports whether the grab took. The result decides which hint
  // ShowRecording picks and whether the grab is released later.
  keyboardGrabbed_ = handle->setKeyboardGrabEnabled(true);
  if (!keyboardGrabbed_) log::Warning("recording: the keyboard could not be grabbed; only keys sent to this window count");
}

void MacroUI::ShowCaptureOption() {
  ui::Control* option = Find("chk_Macro_Evdev");
  if (!option) return;
  // Offered only where a keyboard node may already be read: Pelmora never
  // asks for more rights to hold the keyboards.
  const bool offered = platform::KeyCapture::KeyboardReadable();
  option->SetVisible(offered);
  // The saved choice counts only where capture is offered.
  option->Selected(offered && platform::Ini(settingsFile_).GetInt("Macro", "CaptureKeyboards") != 0, false);
}

bool MacroUI::StartCapture() {
  ui::Control* option = Find("chk_Macro_Evdev");
  // Capture is used only when the option is shown and checked; otherwise the caller falls back to
  // the grab.
  if (!option || !option->IsVisible() || !option->IsSelected()) return false;
  auto capture = std::make_unique<platform::KeyCapture>();
  auto handle = window_.Handle();
  // The callback only posts each key to the window as a message carrying the event, which
  // CapturedKey handles.
  const bool started = capture->Start(
      [handle](const platform::KeyEvent& key) { handle->Post(ui::Message{kMsgMacroCapturedKey, 0, 0, key}); },
      kCaptureWatchdog);
  if (!started) {
    log::Warning("recording: the keyboards under /dev/input could not be held; only keys sent to this window count");
    return false;
  }
  // capture_ is set only once Start succeeded, so a non-null capture_ means keys are coming from
  // it.
  capture_ = std::move(capture);
  captureTimes_.Reset();
  // The alive timer lets OnTimer tell the capture that the window still answers, or notice that
  // the capture let go.
  window_.SetTimer(kCaptureAliveTimer, kCaptureAliveMs);
  return true;
}

void MacroUI::StartRecording() {
  // Recording needs a selected tree item, and the page must agree to start.
  if (!tree_ || tree_->GetCurSel() < 0 || !page_.StartRecording()) return;
  keyTimes_.Reset();
  // The keyboard grab is only the fallback for when capture did not start.
  if (!StartCapture()) GrabKeyboard(true);
  ShowRecording(true);
  ShowRows(-1);
  // The pause hook, when set, is told that recording began; EndRecordingInput tells it the end.
  if (pauseHotKey_) pauseHotKey_(true);
  // Every recorded key restarts this watchdog; if it fires, the recording stops as idle.
  window_.SetTimer(kWatchdogTimer, kWatchdogMs);
  if (ui::Control* temp = Find("btn_Macro_Temp")) temp->setFocus(Qt::OtherFocusReason);
}

// Gives back every keyboard hold and timer of a recording that ended.
void MacroUI::EndRecordingInput() {
  // The capture and its timer are dropped only if a capture ran. GrabKeyboard(false) does nothing
  // when no grab is held.
  if (capture_) {
    window_.KillTimer(kCaptureAliveTimer);
    capture_.reset();
  }
  GrabKeyboard(false);
  window_.KillTimer(kWatchdogTimer);
  if (pauseHotKey_) pauseHotKey_(false);
}

void MacroUI::StopRecording(const std::string& noticeKey) {
  if (!page_.recording()) return;
  page_.StopRecording(noticeKey.empty() ? 1 : 0);
  EndRecordingInput();
  ShowRecording(false);
  ShowRows(-1);
  if (!noticeKey.empty()) Message(noticeKey);
}

void MacroUI::OnTimer(unsigned id) {
  // The watchdog fires only when no key came for kWatchdogMs since the last one or since the
  // start.
  if (id == kWatchdogTimer) StopRecording("RecordIdle");
  if (id == kCaptureAliveTimer && capture_) {
    // Each tick either reports that the window is alive or, if the capture's own watchdog already
    // let the keyboards go, ends the recording with a notice.
    if (capture_->releasedByWatchdog())
      StopRecording("RecordReleased");  // the window was stuck for a while; it answers again
    else
      capture_->Alive();
  }
}

bool MacroUI::RecordingKey(const ui::Message& msg) {
  const auto* info = std::any_cast<ui::KeyInfo>(&msg.payload);
  // The message counts as handled in every case. Auto-repeats are dropped, so only press and
  // release edges are recorded.
  if (!info || info->autoRepeat) return true;
  // Native codes of X11 and Wayland key events are evdev codes plus 8.
  uint32_t scan = info->nativeScanCode > 8
                      ? macro::MacVkAndText::EvdevToScan(static_cast<uint16_t>(info->nativeScanCode - 8))
                      : 0;
  if (scan == 0) {
    log::Info("recording: key without a scan code (native %u) left out", info->nativeScanCode);
    return true;
  }
  const bool down = msg.id == ui::WM_KEYDOWN || msg.id == ui::WM_SYSKEYDOWN;
  // The event's timestamp is turned into a time of day in ms by keyTimes_, which was reset when
  // recording started.
  RecordScan(scan, down, keyTimes_.TimeOfDayMs(info->timestamp));
  return true;
}

void MacroUI::CapturedKey(const platform::KeyEvent& key) {
  // A key still queued when the recording ended is not part of it.
  if (!page_.recording() || !capture_ || key.repeat) return;
  // Captured keys use their own converter, captureTimes_, which is reset when capture starts.
  RecordScan(key.scan, key.down, captureTimes_.TimeOfDayMs(key.timeMs));
}

void MacroUI::RecordScan(uint32_t scan, bool down, uint32_t timeOfDayMs) {
  // Every key, including one the page rejects, restarts the idle watchdog.
  window_.SetTimer(kWatchdogTimer, kWatchdogMs);
  const size_t before = page_.rows().size();
  macro::RecordOutcome outcome = page_.RecordKey(scan, down, timeOfDayMs);
  if (outcome == macro::RecordOutcome::kRecorded && list_) {
    // One row more; the row before it now shows the measured gap.
    const auto& rows = page_.rows();
    // For example, with 4 rows before and 5 after, list row 3 is refilled to show its new gap and
    // row 4 is appended, instead of refilling the whole list.
    if (before > 0 && before - 1 < static_cast<size_t>(list_->GetCount()))
      FillRow(list_->GetItemAt(static_cast<int>(before - 1)), rows[before - 1]);
    if (ui::Control* row = list_->AddFromFragment("listitem.xml")) FillRow(row, rows.back());
    if (ui::Control* count = Find("lab_Macro_Count"))
      count->SetText(std::to_string(rows.size()) + " " + TextOrKey("mac_events"));
  } else if (outcome == macro::RecordOutcome::kFull) {
    EndRecordingInput();
    ShowRecording(false);
    ShowRows(-1);
  }
}

// During a recording, every click in the window except on the record button is eaten, and the
// notice appears once per click, on release.
bool MacroUI::SwallowClick(const QPoint& point, bool release) {
  if (!page_.recording()) return false;
  ui::Control* button = Find("btn_Macro_Record");
  for (QWidget* w = window_.FindControlAt(point); w; w = w->parentWidget())
    if (w == button) return false;
  if (release) Message("RecordClick");
  return true;
}

// --- timing test ------------------------------------------------------------------------

namespace {

// Replaces each occurrence of key, such as "{gaps}" in the result text.
std::string Replace(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// One decimal place; 1.26 gives "1.3".
std::string Ms(double ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", ms);
  return buf;
}

}  // namespace

void MacroUI::ToggleTimingTest() {
  ui::Control* label = Find("lab_Macro_Timing");
  // A running worker turns the button into a stop. The flag is set, and the result still arrives
  // through TimingDone like that of a finished test.
  if (timing_.joinable()) {
    timingCancel_ = true;  // the worker answers with "cancelled"
    return;
  }
  if (!page_.macroOpen()) {
    Message("SelMacro");
    return;
  }
  timingCancel_ = false;
  if (label) label->SetText(TextOrKey("mac_timing_running"));
  if (ui::Control* b = Find("btn_Macro_TestPlay")) b->SetText(TextOrKey("mac_test_stop"));
  // record is an init-capture by value, so the worker measures its own copy and edits made
  // meanwhile do not reach it; only timingCancel_ is shared.
  timing_ = std::thread([this, record = library_.working(), handle = window_.Handle()] {
    macro::TimingReport report = macro::MeasureTiming(record, timingCancel_);
    handle->Post(ui::Message{kMsgMacroTimingDone, 0, 0, report});
  });
}

void MacroUI::EndTimingTest() {
  // The join must happen before a new test can start, since ToggleTimingTest takes a joinable
  // thread to mean a running test.
  if (timing_.joinable()) timing_.join();
  if (ui::Control* b = Find("btn_Macro_TestPlay")) b->SetText(TextOrKey("mac_test_play"));
}

void MacroUI::TimingDone(const macro::TimingReport& report) {
  EndTimingTest();
  using Status = macro::TimingReport::Status;
  std::string text;
  switch (report.status) {
    case Status::kDone:
      // For example, with 40 gaps, a max of 2.34 and a p99 of 1.26, "{gaps}" becomes "40", "{max}"
      // becomes "2.3" and "{p99}" becomes "1.3".
      text = Replace(Replace(Replace(TextOrKey("mac_timing_result"), "{gaps}", std::to_string(report.gaps)), "{max}",
                             Ms(report.maxErrorMs)),
                     "{p99}", Ms(report.p99ErrorMs));
      log::Info("macro timing test: %d gaps, max error %.2f ms (after event %d), p99 %.2f ms", report.gaps,
                report.maxErrorMs, report.worstGap, report.p99ErrorMs);
      break;
    case Status::kNothingToMeasure:
      text = TextOrKey("mac_timing_nothing");
      break;
    case Status::kCancelled:
      text = TextOrKey("mac_timing_cancelled");
      break;
    case Status::kTimedOut:
      text = TextOrKey("mac_timing_timeout");
      break;
  }
  if (ui::Control* label = Find("lab_Macro_Timing")) label->SetText(text);
}

// --- import and export -------------------------------------------------------------------

namespace {

constexpr const char* kConfigFilter = "Config Flie(*.Macro.Config)";
constexpr const char* kEncryptFilter = "Encrypt Flie(*.Macro.Config.Encrypt)";
constexpr const char* kDatFilter = "Dat File(*.dat)";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// When set, fileDialog_ replaces the dialog. Otherwise the chosen filter's index is reported back,
// an unmatched filter gives 0, and a cancelled dialog gives an empty path.
std::string MacroUI::AskFile(bool open, const std::vector<std::string>& filters, int& filter) {
  if (fileDialog_) return fileDialog_(open, filters, filter);
  QStringList list;
  for (const std::string& f : filters) list << QString::fromStdString(f);
  QString chosen = list.value(0);
  QString path = open ? QFileDialog::getOpenFileName(&window_, {}, {}, list.join(";;"), &chosen)
                      : QFileDialog::getSaveFileName(&window_, {}, {}, list.join(";;"), &chosen);
  filter = std::max(0, static_cast<int>(list.indexOf(chosen)));
  return path.toStdString();
}

std::optional<std::string> MacroUI::AskPassword(bool encrypt, const PassWordWnd::Check& check) {
  if (password_) return password_(encrypt, check);
  // The window lives on the heap and is watched by a QPointer, so if it is destroyed during the
  // modal loop it is neither read nor deleted again.
  auto* wnd = new PassWordWnd(encrypt, check, language_);
  if (!wnd->Create(&window_, PassWordWnd::kTitle, ui::Window::kToolWindow)) {
    log::Error("password window: %s", wnd->LoadError().c_str());
    delete wnd;
    return std::nullopt;
  }
  QPointer<PassWordWnd> guard(wnd);
  wnd->CenterWindow();
  int result = wnd->ShowModal();
  std::optional<std::string> out;
  // Only result 1 yields the password; any other result, or a window that is gone, gives nullopt.
  if (result == 1 && guard) out = wnd->password();
  if (guard) delete wnd;
  return out;
}

void MacroUI::Import(bool encrypted) {
  // New groups go after the selected one, or first when the library is empty.
  const int insertAt = library_.groups().empty() ? 0 : page_.group() + 1;
  std::vector<std::string> filters = encrypted ? std::vector<std::string>{kEncryptFilter}
                                               : std::vector<std::string>{kConfigFilter, kEncryptFilter, kDatFilter};
  int filter = 0;
  std::string path = AskFile(true, filters, filter);
  if (path.empty()) return;
  library_.languageIndex = languageIndex_;
  macro::ImportResult result;
  std::string bytes;
  if (!platform::ReadFile(path, bytes)) return;  // cannot be opened: nothing happens
  // A group file is JSON; anything else chosen as an encrypted one is
  // decrypted (ours is known by its first bytes).
  const size_t first = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  // Leading whitespace and UTF-8 byte order mark bytes are skipped before looking for the opening
  // brace.
  const bool json = first != std::string::npos && bytes[first] == '{';
  // For example, a file that starts with "{" and is chosen through the encrypted filter stays JSON
  // unless its first bytes mark it as the group cipher, while a non-JSON file ending in ".Encrypt"
  // goes to decryption.
  const bool isCipher = macro::IsGroupCipherFile(bytes) ||
                        (!json && (encrypted || filter == 1 || EndsWith(path, ".Encrypt")));
  if (!encrypted && !isCipher) {
    // ".dat" names are legacy files only through their own filter.
    const bool dat = filter == 2 && std::filesystem::path(path).filename().string().find(".dat") != std::string::npos;
    result = macro::ImportGroup(library_, insertAt, path, dat ? macro::ImportForm::kDat : macro::ImportForm::kGroupJson);
  } else {
    std::string plaintext;
    std::ostringstream console;
    // check runs while the password window is open; it writes the plaintext through a reference so
    // the text is still there once the window closes.
    auto check = [&](const std::string& typed) {
      // As typed, then as the older tools of this language wrote it.
      for (const std::string& form : macro::PasswordForms(typed, languageIndex_)) {
        if (macro::IsGroupCipherFile(bytes)) {
          if (auto plain = macro::DecryptGroupCipher(bytes, form)) {
            plaintext = std::move(*plain);
            return true;
          }
        } else if (auto plain = macro::DecryptBytes(bytes, form, console); plain.ok()) {
          plaintext = std::move(plain.plaintext);
          return true;
        }
      }
      log::Info("encrypted macro group %s: %s", path.c_str(), macro::kGroupCipherError);
      return false;
    };
    // A cancelled password window imports nothing.
    if (!AskPassword(false, check)) return;
    result = macro::ImportGroupText(library_, insertAt, plaintext);
  }
  // Of the failures, only one that could not be saved gets a message here.
  if (result.ok()) {
    page_.ImportedGroup(result.index);
    BuildTree();
    ShowMacro();
  } else if (result.status == macro::ImportStatus::kNotSaved) {
    Message("SaveErr");
  }
}

void MacroUI::Export(bool encrypted) {
  const int group = page_.group();
  if (library_.groups().empty() || group < 0) return;
  int filter = 0;
  std::string path = AskFile(false, {encrypted ? kEncryptFilter : kConfigFilter}, filter);
  if (path.empty()) return;  // cancelled: nothing written, nothing said
  // The import filter shows only names with the form's ending.
  const std::string ending = encrypted ? ".Macro.Config.Encrypt" : ".Macro.Config";
  // For example, "mine" becomes "mine.Macro.Config"; a name that already ends so is kept.
  if (!EndsWith(path, ending)) path += ending;
  bool ok;
  if (encrypted) {
    std::optional<std::string> password = AskPassword(true, {});
    if (!password) return;
    ok = macro::ExportEncryptedGroup(library_, group, path, *password);
    // The password is overwritten once used, so its text does not stay in this optional.
    std::fill(password->begin(), password->end(), '\0');
  } else {
    ok = macro::ExportGroup(library_, group, path);
  }
  Message(ok ? "ExportDone" : "ExportErr");
}

}  // namespace pelmora::app
