// Device selection: JumpDev, the device bar, selection by button, fix mode,
// device arrival and removal, and the pop-up shown when no device is left.

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "app/app_messages.h"
#include "app/main_wnd.h"
#include "app/mouse_ui.h"
#include "app/msg_wnd.h"
#include "device/access_hint.h"
#include "device/capability.h"
#include "device/commands.h"
#include "app/device_events.h"
#include "device/device_table.h"
#include "log/log.h"
#include "platform/ini.h"
#include "sound/sound_wave.h"
#include "ui/button.h"
#include "ui/container.h"

namespace pelmora::app {
namespace {
// The settings file whose [Device] section keeps, per chip string, the last index ("<chip>") and
// whether it was chosen ("<chip>En"), plus "curDeviceID".
constexpr const char* kSetIni = "res/Set.ini";
constexpr const char* kButtonPrefix = "btn_display";
// Must stay the length of kButtonPrefix ("btn_display" is 11 characters), since IndexOfButton
// reads the number from this offset.
constexpr size_t kButtonPrefixLength = 11;
// BuildDeviceButtons starts a new row at every third button: five devices give one row of 3 and
// one of 2.
constexpr int kButtonsPerRow = 3;

void SetVisible(ui::Window& w, const char* name, bool visible) {
  if (ui::Control* c = w.FindControl(name)) c->SetVisible(visible);
}
bool IsShown(const ui::Window& w, const char* name) {
  ui::Control* c = w.FindControl(name);
  return c && c->IsVisible();
}
void SetEnabled(ui::Window& w, const char* name, bool enabled) {
  if (ui::Control* c = w.FindControl(name)) c->SetEnabled(enabled);
}

// Device index in a "btn_display<N>" name; -1 when there is none.
int IndexOfButton(const std::string& name) {
  // The name must be longer than the prefix, so "btn_display" alone gives -1.
  if (name.size() <= kButtonPrefixLength || name.compare(0, kButtonPrefixLength, kButtonPrefix) != 0)
    return -1;
  char* end = nullptr;
  // The number must run to the end of the name and lie in 0..0xFFFF, which also keeps the cast to
  // int in range: "btn_display7" gives 7, while "btn_display7a" and "btn_display-1" give -1.
  long n = std::strtol(name.c_str() + kButtonPrefixLength, &end, 10);
  if (*end != '\0' || n < 0 || n > 0xFFFF) return -1;
  return static_cast<int>(n);
}
}  // namespace

// False before the finder exists, for an index outside its table, and for a row whose Exist flag
// is 0.
bool CQ630MainWnd::IsPresent(int index) const {
  return finder_ && index >= 0 && static_cast<size_t>(index) < finder_->RowCount() &&
         finder_->Row(static_cast<size_t>(index)).Exist != 0;
}

// The first kind whose chip equals the row's ChipString wins; null for an index outside the table
// or a chip with no [Device] kind.
const DeviceKind* CQ630MainWnd::KindOf(int index) const {
  if (!finder_ || index < 0 || static_cast<size_t>(index) >= finder_->RowCount()) return nullptr;
  const std::string& chip = finder_->Row(static_cast<size_t>(index)).ChipString;
  for (const auto& kind : kinds_)
    if (kind.chip == chip) return &kind;
  return nullptr;
}

// Reuses the const lookup; casting the constness away is sound because this overload is only
// reached through a non-const window.
DeviceKind* CQ630MainWnd::KindOf(int index) {
  return const_cast<DeviceKind*>(static_cast<const CQ630MainWnd*>(this)->KindOf(index));
}

// child_ is a QPointer, so it reads null once the pop-up object is deleted; a pop-up already
// destroyed but not yet deleted also counts as none.
CMsgWnd* CQ630MainWnd::ChildPopup() const {
  auto* child = dynamic_cast<CMsgWnd*>(child_.data());
  return child && !child->IsDestroyed() ? child : nullptr;
}

// The rectangle saved when the window was minimized (btn_min), if any, else the live frame;
// JumpDev clears it after its no-device pop-up.
QRect CQ630MainWnd::PopupArea() const { return savedRect_.isValid() ? savedRect_ : frameGeometry(); }

void CQ630MainWnd::JumpDev() {
  if (!finder_) return;
  present_.clear();
  absent_.clear();
  // present_ is ordered by kind order first and row second, and takes only chips that have a kind;
  // absent_ takes every absent row. Example: kinds A,B with row 0 of chip B and row 1 of chip A
  // present gives present_ = {1, 0}.
  for (const auto& kind : kinds_)
    for (size_t i = 0; i < finder_->RowCount(); ++i)
      if (finder_->Row(i).ChipString == kind.chip && finder_->Row(i).Exist)
        present_.push_back(static_cast<int>(i));
  for (size_t i = 0; i < finder_->RowCount(); ++i)
    if (!finder_->Row(i).Exist) absent_.push_back(static_cast<int>(i));

  // With one device, a kind never chosen is chosen by simulating its button click; that writes
  // enabled=true into the kind and calls JumpDev again, which then takes the first branch, so the
  // recursion ends after one step.
  if (present_.size() == 1) {
    int only = present_.front();
    const DeviceKind* kind = KindOf(only);
    if (kind && kind->enabled) {
      selDevice_ = only;
    } else {
      SelectDeviceByButton(kButtonPrefix + std::to_string(only));
      return;  // the selection ran JumpDev again with the kind enabled
    }
    SetVisible(*this, "deviceOption", false);
  } else if (present_.size() > 1) {
    // With several devices, the previous device wins if still present and of a chosen kind, but
    // the index used is the kind's stored index, not oldDevice_ itself; otherwise the first
    // present device of a chosen kind in present_ order.
    int found = -1;
    const DeviceKind* oldKind = KindOf(oldDevice_);
    if (IsPresent(oldDevice_) && oldKind && oldKind->enabled) {
      found = oldKind->index;
    } else {
      for (int index : present_) {
        const DeviceKind* kind = KindOf(index);
        if (kind && kind->enabled) {
          found = index;
          break;
        }
      }
    }
    if (found >= 0) {
      selDevice_ = found;
      SetVisible(*this, "deviceOption", false);
    } else {
      // No present device has a chosen kind: the chooser is built, the settings window closed and
      // its mask hidden so the chooser is in front.
      BuildDeviceBar(present_);
      if (ui::Window* setting = FindWindowByTitle("setting")) setting->Close(0);
      SetVisible(*this, "tranWnd", false);
      // No way out of the chooser until a device is picked.
      SetVisible(*this, "btn_chooser_close", false);
      SetVisible(*this, "deviceOption", true);
      if (ui::Control* nav = FindControl("btn_Null")) nav->SetText(OthersText("nav_mouse", "Mouse"));
    }
  }

  // The link hears presence on every pass, whichever branch ran above.
  SendLinkState();

  // With devices: pages enabled, tab 0 and the last page button selected again (btn_Null before
  // any page click), any message pop-up such as the no-device one closed, and the selected row's
  // write handle made current and stored as curDeviceID.
  if (!present_.empty()) {
    SetEnabled(*this, "btn_Null", true);
    SetEnabled(*this, "btn_Mac", true);
    if (auto* tab = Find<ui::TabLayout>("tab_main")) tab->SelectItem(0);
    SetVisible(*this, "blackWnd", false);
    if (ui::Control* nav = FindControl(pageButton_.empty() ? "btn_Null" : pageButton_))
      nav->Selected(true, false);
    SetEnabled(*this, "ver_mousepage", true);
    if (CMsgWnd* child = ChildPopup()) child->Close(0);
    if (IsPresent(selDevice_)) {
      device::SetCurrentHandle(finder_->Row(static_cast<size_t>(selDevice_)).hDevWr);
      platform::Ini(kSetIni).WriteInt("Device", "curDeviceID", selDevice_);
    }
    // The home labels are filled only while the chooser is not open.
    if (!IsShown(*this, "deviceOption")) ShowHome();
  } else if (!FindWindowByTitle("setting")) {
    SetEnabled(*this, "btn_Mac", false);
    SetEnabled(*this, "btn_Null", false);
    SetEnabled(*this, "ver_mousepage", false);
    if (auto* tab = Find<ui::TabLayout>("tab_main")) tab->SelectItem(2);
    SetVisible(*this, "deviceOption", false);
    ClearDeviceBar();
    // The no-device pop-up appears only while the window is visible and no pop-up is open, and is
    // centered before savedRect_ is cleared.
    if (!hidden_ && !ChildPopup()) {
      SetVisible(*this, "blackWnd", true);
      ShowNoDeviceMessage();
      savedRect_ = QRect();
    }
  }
}

// Only the row index is checked here, not presence; names outside the table are logged and
// ignored.
void CQ630MainWnd::SelectDeviceByButton(const std::string& buttonName) {
  int index = IndexOfButton(buttonName);
  if (!finder_ || index < 0 || static_cast<size_t>(index) >= finder_->RowCount()) {
    log::Warning("no device for the button %s", buttonName.c_str());
    return;
  }
  // Reselecting the same device keeps sound lighting running, but oldDevice_ still takes the
  // previous value.
  if (index != selDevice_) StopSoundLighting("another device selected");
  oldDevice_ = selDevice_;
  selDevice_ = index;
  const auto& row = finder_->Row(static_cast<size_t>(index));

  // The choice is kept both in the settings file and in the in-memory kind; the in-memory update
  // is what lets the JumpDev call below see the kind enabled.
  platform::Ini set(kSetIni);
  set.WriteInt("Device", row.ChipString, selDevice_);
  set.WriteString("Device", row.ChipString + "En", "1");
  if (DeviceKind* kind = KindOf(index)) {
    kind->enabled = true;
    kind->index = selDevice_;
  }
  set.WriteInt("Device", "curDeviceID", selDevice_);

  // Only a mouse renames and selects the mouse page's navigation button and makes it the current
  // page.
  if (row.DevType == device::kDevMouse) {
    if (ui::Control* nav = FindControl("btn_Null")) {
      nav->SetVisible(true);
      nav->Selected(true, false);
      nav->SetText(row.UITextNameUtf8());
    }
    pageButton_ = "btn_Null";
  }
  device::SetCurrentHandle(row.hDevWr);
  SetVisible(*this, "deviceOption", false);
  // The table is kept current by the arrival and removal events, so no new
  // scan is needed here (it would reopen the handles in use).
  ClickDevice("ClickDevice", selDevice_);
  UpdateDevResponThread();
  JumpDev();
}

// Bad indexes and non-mouse rows do nothing. The name "ClickDevice" reloads the device fully
// through kMsgDeviceConfig, sent synchronously; any other name, such as "ClickOption" from
// btn_Null, only refreshes the mouse page.
void CQ630MainWnd::ClickDevice(const std::string& name, int index) {
  if (!finder_ || index < 0 || static_cast<size_t>(index) >= finder_->RowCount()) return;
  const auto& row = finder_->Row(static_cast<size_t>(index));
  if (row.DevType != device::kDevMouse) return;
  mousePageFlag_ = true;
  // The LED count comes from the feature data of the device's resource folder, so the sound worker
  // drives as many LEDs as this model has.
  if (sound_) sound_->SetLedCount(device::ReadDeviceFeature(device::ResourceFolder(row)).LED_NUM);
  if (name == "ClickDevice") {
    // loadedFolder_ starts as "NULL"; the folder is only logged when it changes, while the reload
    // below runs every time.
    if (loadedFolder_ == "NULL" || loadedFolder_ != row.DevFolder) {
      loadedFolder_ = row.DevFolder;
      log::Info("device folder ./res/DodazAzev/%s", loadedFolder_.c_str());
    }
    // Every newly selected mouse is loaded afresh (its handle, its profile).
    SendMessage(ui::Message{kMsgDeviceConfig, 1, 1, {}});
  } else if (mouseUI_) {
    mouseUI_->Refresh();
  }
  if (!IsShown(*this, "deviceOption")) ShowHome();
}

// Nothing changes when the selected device is not present.
void CQ630MainWnd::ShowHome() {
  if (!IsPresent(selDevice_)) return;
  const auto& row = finder_->Row(static_cast<size_t>(selDevice_));
  if (ui::Control* name = FindControl("lab_devname")) name->SetText(row.UITextNameUtf8());
  if (ui::Control* nav = FindControl("btn_Null")) nav->SetText(row.UITextNameUtf8());
  if (ui::Control* picture = FindControl("img_mouse"))
    picture->SetAttribute("bkimage", "skin/app/models/" + row.DevFolder + ".png");
  if (ui::Control* detail = FindControl("lab_devdetail")) {
    char ids[32];
    // Four upper-case hex digits each: Vid 0x1A2B and Pid 0xC give "1A2B:000C".
    std::snprintf(ids, sizeof ids, "%04X:%04X", row.Vid, row.Pid);
    detail->SetText(std::string(ids) + "  ·  " + row.DevName);
  }
  if (ui::Control* count = FindControl("lab_devcount")) {
    std::string others = OthersText("ConnectedCount", "connected");
    // For example "2 connected" with the fallback word when the language has no "ConnectedCount".
    count->SetText(std::to_string(present_.size()) + " " + others);
  }
}

void CQ630MainWnd::ClearDeviceBar() {
  if (auto* bar = Find<ui::Container>("layout_device")) bar->RemoveAll();
}

// A missing bar or empty table leaves everything as it was; otherwise the fix choice is reset,
// since the button it named is rebuilt.
void CQ630MainWnd::BuildDeviceBar(const std::vector<int>& devices) {
  auto* bar = Find<ui::Container>("layout_device");
  if (!bar || !finder_ || finder_->RowCount() == 0) return;
  fixChosen_ = false;
  fixTarget_.clear();
  BuildDeviceButtons(*bar, *finder_, devices);
}

// Every row takes the height of table row 0, each button the size, images and padding of its own
// row; every entry of devices must be a valid row index. Names "btn_display<index>" let clicks map
// back through IndexOfButton. An empty list leaves the bar empty.
void BuildDeviceButtons(ui::Container& bar, const device::FindDev& finder, const std::vector<int>& devices) {
  bar.RemoveAll();
  if (finder.RowCount() == 0) return;
  int rowHeight = finder.Row(0).Height;
  ui::HorizontalLayout* line = nullptr;
  for (size_t n = 0; n < devices.size(); ++n) {
    // Rows start at n = 0, 3, 6...; line is always set before the first Add because n = 0 opens a
    // row.
    if (n % kButtonsPerRow == 0) {
      line = new ui::HorizontalLayout();
      line->SetAttribute("childalign", "center");
      line->SetFixedHeight(rowHeight);
      bar.Add(line);
    }
    const auto& row = finder.Row(static_cast<size_t>(devices[n]));
    auto* button = new ui::Button();
    button->SetName(kButtonPrefix + std::to_string(devices[n]));
    button->SetFixedWidth(row.Width);
    button->SetFixedHeight(row.Height);
    button->SetAttribute("normalimage", "./res/Home/Icons/" + row.NormalImage);
    button->SetAttribute("hotimage", "./res/Home/Icons/" + row.HotImage);
    button->SetAttribute("pushedimage", "./res/Home/Icons/" + row.PushedImage);
    button->SetToolTip(row.UITextNameUtf8());
    button->SetAttribute("cursor", "hand");
    button->SetPadding(QMargins(row.Padding[0], row.Padding[1], row.Padding[2], row.Padding[3]));
    line->Add(button);
  }
}

// JumpDev runs first so present_ is current; with no device it has already shown the no-device
// state and no chooser opens. Unlike JumpDev's forced chooser, this one can be closed.
void CQ630MainWnd::ShowDeviceChooser() {
  if (!finder_) return;
  JumpDev();
  if (present_.empty()) return;
  BuildDeviceBar(present_);
  SetVisible(*this, "btn_chooser_close", true);
  SetVisible(*this, "deviceOption", true);
}

// In fix mode a click only marks a button. The previous target gets its saved image back before
// the new one is saved, so clicking the same button twice saves its own normal image again rather
// than the hot one.
void CQ630MainWnd::SwapFixTarget(const std::string& buttonName) {
  if (!fixTarget_.empty())
    if (ui::Control* old = FindControl(fixTarget_)) old->SetAttribute("normalimage", fixSavedImage_);
  if (ui::Control* clicked = FindControl(buttonName)) {
    fixSavedImage_ = clicked->GetAttribute("normalimage");
    clicked->SetAttribute("normalimage", clicked->GetAttribute("hotimage"));
  }
  fixTarget_ = buttonName;
  fixChosen_ = true;
  SetVisible(*this, "btn_fix", true);
}

// Nothing happens until SwapFixTarget has chosen a button.
void CQ630MainWnd::OnFixClick() {
  log::Info("btn_fix bfix=%d", bfix_ ? 1 : 0);
  if (!fixChosen_) return;
  SelectDeviceByButton(fixTarget_);
  bfix_ = false;
  int index = IndexOfButton(fixTarget_);
  // The JumpDev inside SelectDeviceByButton may pick a kind's stored index instead, so the
  // target's index is set again.
  if (index >= 0) selDevice_ = index;
  SyncLink();
  fixChosen_ = false;
  // A plain notice: closing it must not end the program.
  if (!FindWindowByTitle(kApplyNoticeTitle))
    if (CMsgWnd* notice =
            CMsgWnd::ShowModeless(this, OthersText("MessageTitle"),
                                  OthersText("ApplyText", "Writing the settings to the mouse...")))
      notice->SetTitle(kApplyNoticeTitle);
  // Posted, so the write to the mouse runs after this handler returns; its handler then closes the
  // notice.
  PostMessage(ui::Message{kMsgApplyMouse, 0, 0, {}});
}

void CQ630MainWnd::ShowNoDeviceMessage() {
  // A mouse that is plugged in but whose node only root may open is not
  // "no device": say what is missing and the command that fixes it.
  const std::string denied = finder_ ? finder_->FindDeniedNode() : std::string();
  // An empty name means no denied node was found, or no finder exists; the texts fall back to
  // English when the language lacks the ids.
  if (denied.empty()) {
    ShowMessagePopup(MouseText("NoDeviceText", "Plug in a supported mouse to configure it."),
                     MouseText("NoDeviceTitle", "No device connected"));
    return;
  }
  log::Warning("no permission to open %s: the udev rule is missing", denied.c_str());
  ShowMessagePopup(MouseText("NoAccessText", "A supported mouse is plugged in, but Pelmora may not open") + " " +
                       denied + ". " +
                       MouseText("NoAccessFix", "Run this command, then unplug and replug the mouse:"),
                   MouseText("NoAccessTitle", "No access to the mouse"), device::AccessFixCommand());
}

void CQ630MainWnd::ShowMessagePopup(const std::string& text, const std::string& title, const std::string& command) {
  // At most one message pop-up: while hidden or while one is open, only the open one's text and
  // command change (its title stays), and no new one is made.
  if (hidden_ || FindWindowByTitle(CMsgWnd::kTitle)) {
    if (CMsgWnd* child = ChildPopup()) {
      child->SetMessageText(text);
      child->SetCommand(command);
    }
    return;
  }
  SetVisible(*this, "blackWnd", true);
  auto* popup = new CMsgWnd(2, true);
  // The pop-up deletes itself at its final message; one that failed to create is deleted here.
  popup->SetDeleteOnFinal(true);
  if (!popup->Create(this, CMsgWnd::kTitle, ui::Window::kToolWindow)) {
    log::Error("message pop-up: %s", popup->LoadError().c_str());
    delete popup;
    return;
  }
  popup->SetTexts(title.empty() ? OthersText("MessageTitle") : title, text);
  popup->SetCommand(command);
  // Kept so ChildPopup, WM_MOVE and JumpDev can reach and close it.
  child_ = popup;
  popup->ShowWindow(true);
  popup->CenterOver(PopupArea());
}

// Device-node change notices are ignored, and so are events without a vendor collection. The
// selection is read before the finder updates its table so a removal of the selected device can be
// seen.
void CQ630MainWnd::OnDeviceChange(const ui::Message& msg) {
  if (msg.wParam == ui::DBT_DEVNODES_CHANGED) return;
  const auto* event = std::any_cast<hid::ChangeEvent>(&msg.payload);
  if (!event || !event->HasVendorCollection() || !finder_) return;
  bool removal = msg.wParam == ui::DBT_DEVICEREMOVECOMPLETE;
  int selectedBefore = selDevice_;
  bool selectedWasPresent = IsPresent(selDevice_);
  // The finder updates its table here; its result, with fix mode, decides below whether the
  // selection is redone.
  int isExist = finder_->OnDeviceChange(*event);
  // The sound lighting's mouse went away: its worker stops (its reports
  // would fail, and a new selection must not inherit it).
  if (removal && selectedWasPresent && !IsPresent(selectedBefore)) StopSoundLighting("the mouse was unplugged");
  // The listener of a device that went away stops reading it and clears
  // what its keys had started.
  if (removal && selectedWasPresent && !IsPresent(selectedBefore) && events_) events_->DeviceRemoved();
  if (removal && selectedWasPresent && !IsPresent(selectedBefore)) OnMacroDeviceGone();
  // The pop-ups of the mouse page edit the mouse that went away.
  if (removal && selectedWasPresent && !IsPresent(selectedBefore))
    for (const char* title : {"PopMouseKey", "PopMouseKeySel", "PopColorWnd"})
      if (ui::Window* popup = FindWindowByTitle(title)) popup->Close(0);
  // A zero result or fix mode leaves the selection alone; only the link's copy of the table is
  // refreshed. present_ here is still the list of the last JumpDev.
  if (!isExist || bfix_) {
    log::Info(removal ? "WM_DEVICECHANGE else DBT_DEVICEREMOVECOMPLETE"
                      : "WM_DEVICECHANGE else DBT_DEVICEARRIVAL");
    SyncLink();  // the table changed even when the selection did not
    // A mouse that arrived but may not be opened changes what the no-device
    // message has to say.
    if (!removal && present_.empty() && !hidden_) ShowNoDeviceMessage();
  } else {
    log::Info("WM_DEVICECHANGE isExist && !bfix");
    auto id = finder_->GetFindDevID();
    log::Info("findDevID.first=%d,findDevID.second=%d", id.first, id.second);
    log::Info("ResetSummaryUiDev front：oldDevice=%d,SelDevice=%d", oldDevice_, selDevice_);
    JumpDev();
    log::Info("ResetSummaryUiDev last：oldDevice=%d,SelDevice=%d", oldDevice_, selDevice_);
    // JumpDev may have moved the selection to another device, which must not inherit sound
    // lighting.
    if (selDevice_ != selectedBefore) StopSoundLighting("another device selected");
    // The new device is loaded only when it differs from oldDevice_, which then catches up so the
    // next event does not reload it.
    if (selDevice_ != oldDevice_ && IsPresent(selDevice_)) {
      ClickDevice("ClickDevice", selDevice_);
      log::Info("JumpDev ：oldDevice=%d,SelDevice=%d", oldDevice_, selDevice_);
      oldDevice_ = selDevice_;
    }
    UpdateDevResponThread();
    if (ui::Window* setting = FindWindowByTitle("setting"))
      setting->PostMessage(ui::Message{kMsgSettingDeviceState, IsPresent(selDevice_) ? 0u : 1u, 0, {}});
    SendLinkState();
  }
  // Every removal that gets this far ends with device::Finish on the current handle, whichever
  // device left.
  if (removal) device::Finish(device::CurrentHandle());
}

}  // namespace pelmora::app
