#pragma once
// PC set-1 scan codes <-> Linux input key codes. The program's key codes are
// set-1 make codes (extended keys carry 0xE000 plus the code, so Right Ctrl
// is 0xE01D; Pause is 0x45 and Num Lock 0xE045, as keyboard hooks report
// them); evdev and X11 numbers exist only at the input edges.

#include <cstdint>

namespace pelmora::platform {

// 0 when the scan code has no Linux key.
uint16_t ScanToLinuxKey(uint32_t scan);
// 0 when the Linux key has no set-1 scan code.
uint32_t LinuxKeyToScan(uint16_t code);

}  // namespace pelmora::platform
