// The main window's service link: started at "windowinit" with the window
// as its host, told the device state whenever the devices or the selection
// change, asked to broadcast the lighting, stopped at shutdown after the
// final state went out.

#include "app/app_link_host.h"
#include "app/main_wnd.h"
#include "device/device_table.h"
#include "log/log.h"
#include "net/link_service.h"
#include "platform/ini.h"

namespace pelmora::app {

void CQ630MainWnd::StartLink() {
  if (!options_.serviceLink || link_) return;
  linkHost_ = std::make_unique<AppLinkHost>();
  linkHost_->SetMainWindow(Handle());
  SyncLink();
  // The phone lists lie under the data root, which is the current directory
  // (the settings' default root).
  link_ = std::make_unique<io::src::LinkService>(*linkHost_,
                                                 io::src::LoadLinkSettings(platform::Ini("res/Set.ini")));
  link_->Start();
}

void CQ630MainWnd::SyncLink() {
  if (!linkHost_) return;
  LinkSelection selection;
  if (finder_) {
    for (size_t i = 0; i < finder_->RowCount(); ++i)
      if (IsPresent(static_cast<int>(i)) && KindOf(static_cast<int>(i))) selection.anyPresent = true;
    if (selDevice_ >= 0 && static_cast<size_t>(selDevice_) < finder_->RowCount()) {
      const auto& row = finder_->Row(static_cast<size_t>(selDevice_));
      selection.device = io::src::LinkDevice{row.UITextNameUtf8(), static_cast<uint16_t>(row.Vid),
                                             static_cast<uint16_t>(row.Pid), row.Exist != 0, row.DevFolder};
      if (row.DevType == device::kDevMouse) selection.folder = device::ResourceFolder(row);
      selection.isStore = row.IsStore;
      if (row.Exist) selection.handle = row.hDevWr;
    }
  }
  linkHost_->SetSelection(std::move(selection));
}

void CQ630MainWnd::SendLinkState() {
  if (!link_) return;
  SyncLink();
  // While the link is down there is no one to tell; it sends the state
  // itself when it opens.
  if (link_->server().is_open()) link_->server().SendConnectionState();
}

void CQ630MainWnd::OnPhoneDeleted(const std::string& openId) {
  if (!link_) return;
  SyncLink();
  link_->server().SendDeviceState(openId);
}

void CQ630MainWnd::BroadcastLighting() {
  if (!link_) return;
  SyncLink();
  // An empty request: the stored lighting is written again and broadcast.
  link_->server().SetLighting(io::src::Json::object());
}

void CQ630MainWnd::StopLink() {
  if (!link_) return;
  SyncLink();
  if (link_->server().is_open()) link_->server().SendDeviceState("");
  link_->Stop();  // writes what is queued before the thread ends
}

}  // namespace pelmora::app
