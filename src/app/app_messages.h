#pragma once
// The main window's private message numbers handled by the program so far.

#include <cstdint>

#include "device/event_sink.h"
#include "ui/messages.h"

namespace pelmora::app {

inline constexpr uint32_t kMsgDpiLevel = device::kMsgDpiLevel;  // 2031
inline constexpr uint32_t kMsgProfile = device::kMsgProfile;    // 2032
inline constexpr uint32_t kMsgLedMode = device::kMsgLedMode;    // 2040
inline constexpr uint32_t kMsgDeviceConfig = 2034;              // wParam 1: reload the mouse page
inline constexpr uint32_t kMsgStartUpdater = 2037;              // wParam 1: without asking the server
inline constexpr uint32_t kMsgSettingClosed = 2038;
inline constexpr uint32_t kMsgChangeLanguage = 2039;            // payload: the language code
inline constexpr uint32_t kMsgApplyProgress = 2050;             // to the apply progress window: wParam percent
inline constexpr uint32_t kMsgClickDevice = 2055;               // payload: the device button's name
inline constexpr uint32_t kMsgSilentStart = 2042;
inline constexpr uint32_t kMsgMemoryFull = 2045;
inline constexpr uint32_t kMsgMacroLibraryChanged = 2047;  // wParam 1: the mouse page saved
inline constexpr uint32_t kMsgApplyMouse = 2052;
inline constexpr uint32_t kMsgProgramFunction = device::kMsgProgramFunction;  // 2057
inline constexpr uint32_t kMsgMedia = device::kMsgMedia;                      // 2058
inline constexpr uint32_t kMsgJumpDev = 2059;
inline constexpr uint32_t kMsgSoundLighting = 2062;  // the sound worker wants the page's lighting
inline constexpr uint32_t kMsgPopupModal = 2063;
inline constexpr uint32_t kMsgSettingDeviceState = 2070;  // to the settings window: wParam 1 absent
inline constexpr uint32_t kMsgPhoneDeleted = 2067;    // payload: the phone's openId
inline constexpr uint32_t kMsgLightBroadcast = 2068;  // the profile's lighting to the gateway

// The update query (on a worker) found a newer version.
inline constexpr uint32_t kMsgUpdateFound = ui::WM_USER + 120;
// The service link stored new lighting; payload: LinkLightingChange.
inline constexpr uint32_t kMsgLinkLighting = ui::WM_USER + 121;

// Title of the notice shown while "btn_fix" writes the chosen mouse.
inline constexpr const char* kApplyNoticeTitle = "applynotice";

// Hot key id of Alt+P.
inline constexpr uintptr_t kHotKeyId = 1;

}  // namespace pelmora::app
