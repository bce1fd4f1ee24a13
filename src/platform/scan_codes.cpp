#include "platform/scan_codes.h"

#include <linux/input-event-codes.h>

#include <utility>

namespace pelmora::platform {
namespace {

// Plain codes 0x01-0x53 equal their Linux key codes except Pause (0x45),
// which Linux keeps apart from Num Lock; the rest are listed.
constexpr std::pair<uint32_t, uint16_t> kSpecial[] = {
    {0x45, KEY_PAUSE},
    {0x56, KEY_102ND},
    {0x57, KEY_F11},
    {0x58, KEY_F12},
    {0x64, KEY_F13},
    {0x65, KEY_F14},
    {0x66, KEY_F15},
    {0x67, KEY_F16},
    {0x68, KEY_F17},
    {0x69, KEY_F18},
    {0x6A, KEY_F19},
    {0x6B, KEY_F20},
    {0x6C, KEY_F21},
    {0x6D, KEY_F22},
    {0x6E, KEY_F23},
    {0x76, KEY_F24},
    {0x70, KEY_KATAKANAHIRAGANA},
    {0x73, KEY_RO},
    {0x79, KEY_HENKAN},
    {0x7B, KEY_MUHENKAN},
    {0x7D, KEY_YEN},
    {0x7E, KEY_KPCOMMA},
    {0xE01C, KEY_KPENTER},
    {0xE01D, KEY_RIGHTCTRL},
    {0xE035, KEY_KPSLASH},
    {0xE037, KEY_SYSRQ},
    {0xE038, KEY_RIGHTALT},
    {0xE045, KEY_NUMLOCK},
    {0xE047, KEY_HOME},
    {0xE048, KEY_UP},
    {0xE049, KEY_PAGEUP},
    {0xE04B, KEY_LEFT},
    {0xE04D, KEY_RIGHT},
    {0xE04F, KEY_END},
    {0xE050, KEY_DOWN},
    {0xE051, KEY_PAGEDOWN},
    {0xE052, KEY_INSERT},
    {0xE053, KEY_DELETE},
    {0xE05B, KEY_LEFTMETA},
    {0xE05C, KEY_RIGHTMETA},
    {0xE05D, KEY_COMPOSE},
};

}  // namespace

uint16_t ScanToLinuxKey(uint32_t scan) {
  for (const auto& [s, code] : kSpecial) {
    if (s == scan) return code;
  }
  if (scan >= 0x01 && scan <= 0x53) return static_cast<uint16_t>(scan);
  return 0;
}

uint32_t LinuxKeyToScan(uint16_t code) {
  for (const auto& [s, c] : kSpecial) {
    if (c == code) return s;
  }
  // KEY_NUMLOCK (69) is listed above, so 69 never lands here as Pause.
  if (code >= 1 && code <= 0x53) return code;
  return 0;
}

}  // namespace pelmora::platform
