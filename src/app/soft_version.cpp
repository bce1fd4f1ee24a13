/*
 * A version dialog. Its buttons read the local version file, fetch the server's version file,
 * check reachability, launch an installed helper, download the installer and open a document.
 * Downloads run on jobs_ worker threads. Each job captures the window handle and posts a
 * file-private message when it ends, and HandleCustomMessage turns that message into label text.
 * Strings come from the current global text source, with fallbacks built in. Fetching the server
 * file and reading it are separate clicks: btn_IndexVersion must be pressed to load maxVersion_.
 */
#include "app/soft_version.h"

#include <QNetworkInformation>
#include <QStandardPaths>

#include "app/app_messages.h"
#include "app/http_fetch.h"
#include "app/language.h"
#include "app/msg_wnd.h"
#include "app/safe_open.h"
#include "app/updater.h"
#include "app/version_check.h"
#include "log/log.h"
#include "platform/ini.h"
#include "ui/control.h"

namespace pelmora::app {
namespace {
// wParam is 1 when SeverVersion.json was written. The handler only marks the message handled and
// does not read the file.
constexpr uint32_t kMsgServerVersionFetched = ui::WM_USER + 110;  // wParam 1: written
// wParam is 1 on success. The text is the saved path on success and the error otherwise.
constexpr uint32_t kMsgInstallerFetched = ui::WM_USER + 111;      // payload: path or error
// Used when [Update] InstallerUrl is empty.
constexpr const char* kInstallerUrl = "https://github.com/pelmora/pelmora/releases/latest/download/pelmora.deb";
// What a download of the program's installer may weigh.
constexpr uint64_t kInstallerMaxBytes = 256ull * 1024 * 1024;
// The server version file may be at most 64 KiB.
constexpr uint64_t kVersionFileMaxBytes = 64 * 1024;
}  // namespace

UpdateSettings LoadUpdateSettings(const std::string& libexecDir) {
  platform::Ini set("res/Set.ini");
  UpdateSettings s;
  s.libexecDir = libexecDir;
  s.releasePage = set.GetString("Update", "ReleasePage");
  // Only a web page: the release page is opened through the desktop.
  if (s.releasePage.rfind("https://", 0) != 0) s.releasePage = kReleasePage;
  s.installerUrl = set.GetString("Update", "InstallerUrl");
  if (s.installerUrl.empty()) s.installerUrl = kInstallerUrl;
  s.downloadDir = set.GetString("Update", "DownloadDir");
  // An empty DownloadDir falls back to the user's download folder as Qt reports it.
  if (s.downloadDir.empty())
    s.downloadDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
  return s;
}

bool IsOnline() {
  // The first call loads a backend that supports reachability, and later calls reuse it. When no
  // backend loads, the answer is false.
  if (!QNetworkInformation::instance() &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
    return false;
  auto* info = QNetworkInformation::instance();
  return info && info->reachability() == QNetworkInformation::Reachability::Online;
}

void SoftVersion::InitWindow() { ShowVersions(); }

std::string SoftVersion::Text(const char* id, const char* fallback) const {
  if (auto* source = ui::GetTextSource())
    if (auto text = source->QueryControlText(id, "LabelUI")) return *text;
  return fallback;
}

void SoftVersion::ShowBox(const std::string& text) {
  CMsgWnd::ShowModeless(this, Text("ver_box_title", "提示框"), text, Text("msg_ok", "OK"));
}

void SoftVersion::ShowVersions() {
  if (ui::Control* label = FindControl("lab_IndexVersion")) {
    std::string format = Text("ver_index", "当前版本%s，最新版本：%s");
    std::string text;
    size_t first = format.find("%s");
    // Looks for two %s markers. Example: format "A%sB%sC" with versions 1.2 and 1.3 gives
    // "A1.2B1.3C". With fewer than two markers the result is the format plus " 1.2 / 1.3".
    size_t second = first == std::string::npos ? std::string::npos : format.find("%s", first + 2);
    if (second == std::string::npos) {
      text = format + " " + curVersion_ + " / " + maxVersion_;
    } else {
      text = format.substr(0, first) + curVersion_ + format.substr(first + 2, second - first - 2) + maxVersion_ +
             format.substr(second + 2);
    }
    label->SetText(text);
  }
}

void SoftVersion::Notify(const ui::Notify& msg) {
  if (!msg.Is(ui::notify::kClick)) return;
  const std::string& name = msg.senderName;
  if (name == "closebtn") {
    Close(0);
  } else if (name == "btn_Online") {
    ShowBox(IsOnline() ? Text("ver_online_yes", "有网") : Text("ver_online_no", "无网"));
  } else if (name == "btn_DownVersion") {
    LocalVersion local;
    // A failed read is logged but not fatal: curVersion_ and serverUrl_ still take whatever local
    // holds.
    if (!ReadLocalVersion(kLocalVersionPath, local)) log::Warning("%s cannot be read", kLocalVersionPath);
    curVersion_ = local.CurVersion;
    serverUrl_ = local.SeverCenterURL;
    const std::string url = serverUrl_;
    HttpLimits limits;
    limits.maxBytes = kVersionFileMaxBytes;
    limits.cancel = jobs_.CancelFlag();
    // The job captures the handle and copies, not this. The shared cancel flag lets the job be
    // stopped when jobs_ is destroyed.
    jobs_.Run([handle = Handle(), url, limits] {
      // Saved as SeverVersion.json in the working directory.
      const DownloadResult r = DownloadFile(url, ".", "SeverVersion.json", limits);
      if (!r.ok) log::Warning("server version file not fetched: %s", r.error.c_str());
      handle->Post(ui::Message{kMsgServerVersionFetched, r.ok ? 1u : 0u, 0, {}});
    });
  } else if (name == "btn_IndexVersion") {
    // On a failed read the box appears, but the label is still redrawn with the old maxVersion_.
    if (!ReadServerVersion(kServerVersionPath, maxVersion_)) ShowBox(Text("ver_nofile", "文件不存在"));
    ShowVersions();
  } else if (name == "btn_StartUpdata") {
    // NotInstalled opens the release page and explains; Failed shows a box; Started and
    // AlreadyRunning stay silent.
    const LaunchResult r = LaunchInstalled(settings_.libexecDir, kInstallerName);
    if (r == LaunchResult::NotInstalled) {
      OpenTarget(settings_.releasePage);
      ShowBox(Text("upd_packages", "Pelmora is updated by your system's package manager."));
    } else if (r == LaunchResult::Failed) {
      ShowBox(Text("ver_noinstaller", "找不到 Upgrade.exe"));
    }
  } else if (name == "btn_TempBtn") {
    HttpLimits limits;
    limits.maxBytes = kInstallerMaxBytes;
    // The whole installer download may take at most ten minutes.
    limits.total = std::chrono::minutes(10);
    limits.cancel = jobs_.CancelFlag();
    if (ui::Control* status = FindControl("lab_download")) status->SetText(Text("ver_downloading", "Downloading…"));
    jobs_.Run([handle = Handle(), url = settings_.installerUrl, dir = settings_.downloadDir, limits] {
      const DownloadResult r = DownloadFile(url, dir, {}, limits);
      if (!r.ok) log::Warning("installer not downloaded: %s", r.error.c_str());
      handle->Post(ui::Message{kMsgInstallerFetched, r.ok ? 1u : 0u, 0, r.ok ? r.path : r.error});
    });
  } else if (name == "btn_OpenPdf") {
    // Opens the clicked control's own text as the target.
    if (msg.sender) OpenTarget(msg.sender->GetText());
  }
}

intptr_t SoftVersion::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  if (msg.id == kMsgServerVersionFetched) {
    handled = true;
  } else if (msg.id == kMsgInstallerFetched) {
    if (ui::Control* status = FindControl("lab_download"))
      status->SetText((msg.wParam ? Text("ver_downloaded", "Saved:") : Text("ver_download_failed", "Not downloaded:")) +
                      " " + msg.Text());
    handled = true;
  }
  return 0;
}

}  // namespace pelmora::app
