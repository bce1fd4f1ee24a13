/*
 * Serves a gateway link: the constructor routes each incoming message name to one handler, which
 * checks the data member and answers with respond or respond_error, or broadcasts with notify. On
 * open it registers with ss_reg_server and reports whether any device is present. Lighting
 * requests read and store state through the host, write it to the device and broadcast what was
 * applied. Device requests record the phone in a per-device JSON list and answer with the selected
 * device once the phone is known.
 */
#include "net/wx_server.h"

#include <unistd.h>

#include "log/log.h"
#include "net/lighting.h"
#include "net/phone_list.h"

namespace io::src {

namespace log = pelmora::log;

std::string HostName() {
  char name[256] = {};
  // One byte is held back so a truncated name still ends in a zero; an error or an empty name
  // gives the fixed fallback.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Pelmora Service";
  return name;
}

WxServer::WxServer(LinkHost& host, LinkSettings settings)
    : INetClient("ssGate", settings.url), host_(host), settings_(std::move(settings)) {
  on("onopen", [this](INetClient&, const Json& m) { OnOpen(m); });
  on("ss_msg_client_exit", [this](INetClient&, const Json& m) { OnClientExit(m); });
  on("ss_msg_user_exit", [this](INetClient&, const Json& m) { OnUserExit(m); });
  on("cs_msg_Mlight", [this](INetClient&, const Json& m) { OnMlight(m); });
  on("cs_msg_Mdevice", [this](INetClient&, const Json& m) { OnMdevice(m); });
}

// Registers as a server offering two message names and logs the reply's data member.
void WxServer::OnOpen(const Json&) {
  const Json data = {{"type", "WxServer"},
                     {"name", "WxServer001"},
                     {"sskey", settings_.key},
                     {"isDev", true},
                     {"apis", {"cs_msg_Mlight", "cs_msg_Mdevice"}}};
  request("ss_reg_server", data, [](INetClient&, const Json& reply) {
    // A reply without data logs a null value.
    log::Info("%s", Compact(reply.is_object() && reply.contains("data") ? reply["data"] : Json()).c_str());
  });
  // What the program sent while the link was down is lost.
  SendConnectionState();
}

// A message without clientId gets an error response; one with it gets no answer at all.
void WxServer::OnClientExit(const Json& msg) {
  const Json& data = msg.contains("data") ? msg["data"] : Json();
  if (!Has(data, "clientId")) respond_error(msg, "not found key<clientId>.");
}

// clientId is checked first, so a message missing both reports clientId.
void WxServer::OnUserExit(const Json& msg) {
  const Json& data = msg.contains("data") ? msg["data"] : Json();
  if (!Has(data, "clientId"))
    respond_error(msg, "not found key<clientId>.");
  else if (!Has(data, "userId"))
    respond_error(msg, "not found key<userId>.");
}

void WxServer::OnMlight(const Json& msg) {
  log::Info("%s", Compact(msg).c_str());
  const Json& data = msg.contains("data") ? msg["data"] : Json();
  // isInit true answers with the full lighting description and changes nothing; isInit false, or
  // absent, falls through to apply the data.
  if (Has(data, "isInit")) {
    const Json& init = data["isInit"];
    if (!init.is_boolean()) {
      log::Error("wrong type of key<%s>.", "isInit");
      return;
    }
    if (init.get<bool>()) {
      respond(msg, LightingDescription(host_.Lighting(), host_.LedModes()));
      return;
    }
  }
  // Missing or non-object data is logged and gets no response.
  if (!data.is_object()) {
    log::Error("wrong type of key<%s>.", "data");
    return;
  }
  SetLighting(msg);
  respond(msg, Json::object());
}

// Empty data (missing, null or {}) skips applying and storing but still writes the current
// lighting to the device and refreshes it.
void WxServer::SetLighting(const Json& msg) {
  const std::vector<LedModeInfo> modes = host_.LedModes();
  LightingState state = host_.Lighting();
  const bool empty =
      !Has(msg, "data") || msg["data"].is_null() || (msg["data"].is_object() && msg["data"].empty());
  if (!empty) {
    ApplyLightingData(msg["data"], modes, state);
    host_.StoreLighting(state);
  }
  log::Info("SetMouseLedType:");
  if (!host_.LedQuickWrite(state)) log::Warning("SetMouseLedType: the lighting did not reach the device");
  log::Info("SetMouseLedType end, InitLedText:");
  host_.RefreshLighting();
  log::Info("InitLedText end");
  // What is broadcast is what was applied, not the raw request.
  Json data = LightingData(state, modes);
  // The broadcast also names this machine.
  data["hostname"] = HostName();
  notify("light_broadcast", std::move(data));
}

std::string WxServer::PhoneListPath(const LinkDevice& device) const {
  return settings_.dataRoot + "/res/DodazAzev/" + device.folder + "/phoneInfo.json";
}

// The callback returns true only after appending, so the file is written only then. A phone
// already listed counts as known without a write; a new one is stored only with a device present,
// fewer than kMaxPhones entries and a record small enough. True when the phone is known or was
// written.
bool WxServer::RememberPhone(const LinkDevice& device, const Json& data, const std::string& phoneInfo) {
  const std::string path = PhoneListPath(device);
  bool known = false;
  const PhoneListStatus status = UpdatePhoneList(path, [&](Json& list) {
    for (const Json& e : list)
      if (e.is_object() && e.contains("phoneInfo") && e["phoneInfo"] == phoneInfo) {
        known = true;
        return false;
      }
    // With no device present the phone is neither stored nor known.
    if (!host_.AnyDevicePresent()) return false;
    if (list.size() >= kMaxPhones) {
      log::Warning("phone list <%s> holds %zu phones; the new one is not stored", path.c_str(), list.size());
      return false;
    }
    if (Compact(data).size() > kMaxPhoneRecordBytes) {
      log::Warning("phone record larger than %zu bytes is not stored", kMaxPhoneRecordBytes);
      return false;
    }
    list.push_back(data);
    return true;
  });
  if (status == PhoneListStatus::Bad) log::Error("phone list <%s>: the phone is not stored", path.c_str());
  return known || status == PhoneListStatus::Written;
}

// Always responds, with an empty object unless the phone is known for a selected device that is
// present; the settings window is notified even when nothing was stored.
void WxServer::OnMdevice(const Json& msg) {
  log::Info("%s", Compact(msg).c_str());
  const std::optional<LinkDevice> device = host_.SelectedDevice();
  const Json& data = msg.contains("data") ? msg["data"] : Json();
  bool known = false;
  if (Has(data, "openId") && Has(data, "phoneInfo")) {
    const auto phoneInfo = GetString(data, "phoneInfo");
    const auto openId = GetString(data, "openId");
    // If either key is present but not a string, it is logged and the phone is not recorded.
    if (!phoneInfo || !openId)
      log::Error("wrong type of key<%s>.", !phoneInfo ? "phoneInfo" : "openId");
    else if (device)
      known = RememberPhone(*device, data, *phoneInfo);
  }
  Json reply = Json::object();
  if (device && known && device->present) {
    reply["device"] = {{"device_name", device->name},
                       {"device_pid", device->pid},
                       {"device_vid", device->vid},
                       {"device_connect", device->present}};
  }
  log::Info("json:%s", Compact(reply).c_str());
  host_.PostToSettingsWindow(kMsgPhoneListChanged);
  respond(msg, reply);
}

// State 0 with the given openId.
bool WxServer::SendDeviceState(const std::string& openId) { return SendState(0, openId); }

// State 1 when any device is present, 0 otherwise, with an empty openId.
bool WxServer::SendConnectionState() { return SendState(host_.AnyDevicePresent() ? 1 : 0, std::string()); }

bool WxServer::SendState(int state, const std::string& openId) {
  const std::optional<LinkDevice> device = host_.SelectedDevice();
  // With no selected device the name is empty and pid and vid are 0.
  Json data = {{"device_name", device ? device->name : std::string()},
               {"device_pid", device ? device->pid : 0},
               {"device_vid", device ? device->vid : 0},
               {"state", state},
               {"openId", openId}};
  return notify("cs_msg_state", std::move(data));
}

}  // namespace io::src
