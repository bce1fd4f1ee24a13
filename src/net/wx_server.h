#pragma once
// The program's service link to the local gateway ("ssGate"): registers as a
// service, serves the phones' lighting and device requests, broadcasts
// lighting changes and the device state.

#include <string>

#include "net/inet_client.h"
#include "net/link_host.h"
#include "net/link_settings.h"

namespace io::src {

// Bounds of the phone list file: records beyond these are not stored.
inline constexpr size_t kMaxPhones = 64;
inline constexpr size_t kMaxPhoneRecordBytes = 4096;

class WxServer : public INetClient {
 public:
  WxServer(LinkHost& host, LinkSettings settings);

  // Applies the lighting in msg["data"] (an empty message: the current
  // state), writes it to the mouse and broadcasts "light_broadcast". Called
  // by the link for "cs_msg_Mlight" and by the main window after an apply.
  void SetLighting(const Json& msg);
  // "cs_msg_state" with state 0 (a phone record deleted, or the program
  // closing with an empty openId).
  bool SendDeviceState(const std::string& openId);
  // "cs_msg_state" with state 1 when any supported device is present, else
  // 0, and an empty openId: after the device selection or the devices
  // changed, and whenever the link (re)opens, so a gateway started after the
  // program still learns which mouse is there.
  bool SendConnectionState();

  std::string PhoneListPath(const LinkDevice& device) const;

 private:
  void OnOpen(const Json& msg);
  void OnClientExit(const Json& msg);
  void OnUserExit(const Json& msg);
  void OnMlight(const Json& msg);
  void OnMdevice(const Json& msg);
  // Stores the phone unless known; true when it is (now) in the list.
  bool RememberPhone(const LinkDevice& device, const Json& data, const std::string& phoneInfo);
  bool SendState(int state, const std::string& openId);

  LinkHost& host_;
  LinkSettings settings_;
};

// The computer's name, or "Pelmora Service".
std::string HostName();

}  // namespace io::src
