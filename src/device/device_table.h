#pragma once
// The supported-device table: one row per product the configurator knows
// (USB ids, how to confirm its identity, protocol family, device-bar names
// and pictures, resource folder) plus the live state of its device. The
// table starts as the built-in rows and is replaced by the rows of the
// device list file "Ndevice.json".

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "hid/bus.h"

namespace pelmora::device {

inline constexpr int kVendorId = 0x30FA;
inline constexpr int kInfoWordUnread = 255;
// DevName of a placeholder row: listed on the device bar, never scanned.
inline constexpr std::string_view kPlaceholderName = "Null";

enum DevKind { kDevMouse = 1, kDevKeyboard = 2, kDevPad = 3 };

struct DeviceEntry {
  int DevType = 0;  // 1 mouse, 2 keyboard, 3 pad
  int Pid = 0;
  int Vid = 0;
  int InfoWord = kInfoWordUnread;  // read from non-mouse devices at discovery
  std::string DevName;             // HID product string of the model
  std::u16string UITextName;       // device-bar name, UTF-16 as the list stores it
  std::string DevPath;             // path of the configuration collection; empty while absent
  int Exist = 0;
  hid::HandlePtr hDevWr;    // configuration collection (0xFF01), feature reports
  hid::HandlePtr hDevRd;    // event collection (0xFF00), input reports
  std::string NormalImage;  // file names below res/Home/Icons/
  std::string HotImage;
  std::string PushedImage;
  std::string NotDeviceImage;
  std::string DevFolder;
  std::string DevTypeString;  // "Mouse", "Keyboard", "Pad", "Headphone"
  int Width = 100;
  int Height = 100;
  std::array<int, 4> Padding{};  // left, top, right, bottom
  int DevCmpStr = 1;             // 1: the product string must equal DevName (any case)
  int DevNO = 0;
  int IsStore = 0;  // protocol family 0, 1, 3 or 4
  int StoreType = 0;
  std::string ChipString;       // identifies a physical product across rows
  hid::CollectionInfo CfgCaps;  // the event collection, copied at discovery
  int PhoneLinkCapable = 0;

  std::string UITextNameUtf8() const;
  bool IsPlaceholder() const { return DevName == kPlaceholderName; }
};

// The 14 rows the table holds before the device list is read.
std::vector<DeviceEntry> BuiltInRows();

// The rows of an "Ndevice.json" text. On malformed JSON or a value of the
// wrong type returns false with the reason in `error`; `rows` is then left
// untouched. Never throws.
bool ParseDeviceList(std::string_view jsonText, std::vector<DeviceEntry>& rows, std::string& error);

// Resource folder of a row: "./res/DodazAzev/" + DevFolder for a mouse,
// DevFolder alone for other kinds.
std::string ResourceFolder(const DeviceEntry& row);

// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Letter case ignored for ASCII letters (product strings are ASCII).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace pelmora::device
