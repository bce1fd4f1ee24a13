#pragma once
// Key-code conversions and key names. Scan codes are PC set-1 make codes,
// extended keys carry 0xE000 plus the code (Right Ctrl is 0xE01D), and the
// mouse buttons use the pseudo codes 240 (left), 241 (right), 242 (middle).
// Event codes are USB HID keyboard usages (255 = no usage).

#include <cstdint>
#include <string>

namespace pelmora::macro {

class MacVkAndText {
 public:
  // Windows virtual-key code of a legacy ".dat" macro -> HID usage, by UI
  // language index.
  static uint8_t VkToHid(int languageIndex, uint8_t vk);
  static uint8_t ScanToHid(uint32_t scan);
  // Inverse of ScanToHid; 0 for usages no scan code maps to.
  static uint32_t HidToScan(uint8_t usage);
  // Display name: the layout's character for the key, else the fixed table,
  // else "Unknown Key".
  static std::string KeyName(uint32_t scan);
  // The fixed name table alone ("Unknown Key" when absent).
  static std::string FixedKeyName(uint32_t scan);

  // Linux input key codes <-> scan codes, used where keys enter or leave
  // the program (capture, layout lookup). 0 when there is no counterpart.
  static uint16_t ScanToEvdev(uint32_t scan);
  static uint32_t EvdevToScan(uint16_t code);
};

}  // namespace pelmora::macro
