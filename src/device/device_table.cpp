/*
 * Builds the device table from a fixed set of built-in rows or from the JSON device list, and
 * provides the small text helpers the rows need. ParseDeviceList parses the whole text with
 * nlohmann::json and turns each element of NDevice into a DeviceEntry through RowFromJson. The
 * result is swapped in only when every row succeeded; any exception becomes the error string.
 * Missing keys keep the struct's member defaults, numbers are coerced through ToInt, and Pid and
 * Vid are read as hex strings. Utf16ToUtf8 turns the stored UTF-16 device-bar names into UTF-8.
 */
#include "device/device_table.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace pelmora::device {

using nlohmann::json;

std::string DeviceEntry::UITextNameUtf8() const { return Utf16ToUtf8(UITextName); }

namespace {

// Built-in rows share the vendor id and reuse the hot picture as the pushed one. They set Width
// 100, Height 1 and DevCmpStr 0 instead of the member default 1.
DeviceEntry BuiltIn(int devType, int pid, const char* devName, const char16_t* uiText, const char* normal,
                    const char* hot, const char* folder, const char* typeString) {
  DeviceEntry row;
  row.DevType = devType;
  row.Pid = pid;
  row.Vid = kVendorId;
  row.DevName = devName;
  row.UITextName = uiText;
  row.NormalImage = normal;
  row.HotImage = hot;
  row.PushedImage = hot;
  row.DevFolder = folder;
  row.DevTypeString = typeString;
  row.Width = 100;
  row.Height = 1;
  row.DevCmpStr = 0;
  return row;
}

// "number" fields: integers, booleans and floats (truncated) are numbers; a
// float outside the 32-bit range is refused rather than converted.
int ToInt(const json& value, const char* key) {
  // Booleans map to 1 and 0, so true and 1 read the same.
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The range check comes before the cast, because casting NaN or an out-of-range double to int
    // is undefined. An in-range value is truncated toward zero, so 3.9 gives 3 and -2.5 gives -2.
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
      throw std::runtime_error(std::string("value of \"") + key + "\" is out of range");
    return static_cast<int>(d);
  }
  return value.get<int>();  // throws "type must be number, but is ..." for other types
}

char16_t ToCodeUnit(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Floats only need to fit int64 before the cast. The char16_t conversion then keeps the value
    // modulo 65536, so 65601.0 becomes 65.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
      throw std::runtime_error("value in \"UITextName\" is out of range");
    return static_cast<char16_t>(static_cast<int64_t>(d));
  }
  // Integers are also cut to 16 bits, so -1 becomes 0xFFFF.
  return static_cast<char16_t>(value.get<int64_t>());
}

// Hexadecimal digits without prefix ("1441" is 0x1441); reading stops at the
// first character that is not a hex digit.
int ParseHex(const std::string& text) {
  size_t i = 0;
  // An optional 0x or 0X prefix is skipped, so "0x30FA" and "30FA" both give 0x30FA.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    // Unsigned arithmetic, so more than eight digits wrap instead of overflowing. An empty or
    // non-hex string gives 0, and "12G4" stops at G and gives 0x12.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<int>(value);
}

DeviceEntry RowFromJson(const json& item) {
  if (!item.is_object()) throw std::runtime_error("a device row is not an object");
  DeviceEntry row;  // member defaults are the file's defaults
  // Each helper writes its field only when the key exists. A present key of the wrong type makes
  // get or ToInt throw, which ParseDeviceList reports as the error.
  auto text = [&](const char* key, std::string& field) {
    if (auto it = item.find(key); it != item.end()) field = it->get<std::string>();
  };
  auto number = [&](const char* key, int& field) {
    if (auto it = item.find(key); it != item.end()) field = ToInt(*it, key);
  };
  auto hex = [&](const char* key, int& field) {
    // Pid and Vid must be JSON strings; a JSON number here throws.
    if (auto it = item.find(key); it != item.end()) field = ParseHex(it->get<std::string>());
  };
  number("DevType", row.DevType);
  hex("Pid", row.Pid);
  hex("Vid", row.Vid);
  text("DevName", row.DevName);
  text("ChipString", row.ChipString);
  if (auto it = item.find("UITextName"); it != item.end()) {
    if (!it->is_array())
      throw std::runtime_error(std::string("\"UITextName\" must be an array, but is ") + it->type_name());
    // Each element is one UTF-16 code unit, so a surrogate pair arrives as two elements and is
    // joined only by Utf16ToUtf8.
    for (const json& unit : *it) row.UITextName.push_back(ToCodeUnit(unit));
  }
  text("NormalImage", row.NormalImage);
  text("HotImage", row.HotImage);
  text("PushedImage", row.PushedImage);
  text("NotDeviceImage", row.NotDeviceImage);
  text("DevFolder", row.DevFolder);
  text("DevTypeString", row.DevTypeString);
  number("Width", row.Width);
  number("Height", row.Height);
  if (auto it = item.find("Padding"); it != item.end()) {
    if (!it->is_array())
      throw std::runtime_error(std::string("\"Padding\" must be an array, but is ") + it->type_name());
    // Only the first four values are read; a shorter array leaves the rest at 0, and extra values
    // are ignored.
    for (size_t i = 0; i < row.Padding.size() && i < it->size(); ++i)
      row.Padding[i] = ToInt((*it)[i], "Padding");
  }
  number("DevCmpStr", row.DevCmpStr);
  number("DevNO", row.DevNO);
  number("IsStore", row.IsStore);
  number("StoreType", row.StoreType);
  return row;
}

}  // namespace

std::vector<DeviceEntry> BuiltInRows() {
  return {
      BuiltIn(1, 0x1441, "TRV_OKA-GM1", u" TRV_OKA-GM1 ", "M1-1.png", "M1-2.png", "MouseA", "Mouse"),
      BuiltIn(1, 0x1441, "TRV_OKA-GM2", u" TRV_OKA-GM2 ", "M2-1.png", "M2-2.png", "MouseB", "Mouse"),
      BuiltIn(1, 0x1441, "TRV_OKA-GM3", u" TRV_OKA-GM3 ", "M3-1.png", "M3-2.png", "MouseC", "Mouse"),
      BuiltIn(1, 0x1441, "TRV_OKA-GM4", u" TRV_OKA-GM4 ", "M4-1.png", "M4-2.png", "MouseE", "Mouse"),
      BuiltIn(1, 0x1441, "TRV_OKA-GM5", u" TRV_OKA-GM5 ", "M5-1.png", "M5-2.png", "MouseF", "Mouse"),
      BuiltIn(2, 0x2351, "TRV_OKA-KB1", u" TRV_OKA-KB1 ", "KB1-1.png", "KB1-2.png", "KeyboardA", "Keyboard"),
      BuiltIn(2, 0x2351, "TRV_OKA-KB2", u" TRV_OKA-KB2", "KB2-1.png", "KB2-2.png", "KeyboardB", "Keyboard"),
      BuiltIn(2, 0x2351, "TRV_OKA-KB3", u" TRV_OKA-KB3", "KB3-1.png", "KB3-2.png", "KeyboardC", "Keyboard"),
      BuiltIn(2, 0x1040, "Null", u"Ui10", "KB4-1.png", "KB4-2.png", "KeyboardD", "Keyboard"),
      BuiltIn(3, 0x3031, "TRV_OKA-PAD1", u"TRV_OKA-PAD1", "P1-1.png", "P1-2.png", "PadA", "Pad"),
      BuiltIn(3, 0x3031, "TRV_OKA-PAD2", u"TRV_OKA-PAD2", "P2-1.png", "P2-2.png", "PadB", "Headphone"),
      BuiltIn(3, 0x3001, "Null", u"Ui3", "1003_1.png", "1003_2.png", "PadA", "Pad"),
      BuiltIn(3, 0x4001, "Null", u"Ui6", "3001_1.png", "3001_2.png", "PadA", "Pad"),
      BuiltIn(3, 0x4001, "Null", u"Ui7", "3002_1.png", "3002_2.png", "PadA", "Pad"),
  };
}

bool ParseDeviceList(std::string_view jsonText, std::vector<DeviceEntry>& rows, std::string& error) {
  try {
    const json doc = json::parse(jsonText);
    if (!doc.is_object())
      throw std::runtime_error(std::string("the device list is not an object but ") + doc.type_name());
    // at throws when NDevice is missing, and that is reported like any other format error.
    const json& list = doc.at("NDevice");
    if (!list.is_array())
      throw std::runtime_error(std::string("\"NDevice\" must be an array, but is ") + list.type_name());
    // Rows are built in a local vector, so a failure in any row leaves the caller's rows
    // untouched.
    std::vector<DeviceEntry> parsed;
    parsed.reserve(list.size());
    for (const json& item : list) parsed.push_back(RowFromJson(item));
    rows = std::move(parsed);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

std::string ResourceFolder(const DeviceEntry& row) {
  if (row.DevType == kDevMouse) return "./res/DodazAzev/" + row.DevFolder;
  return row.DevFolder;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Encodes one code point in 1 to 4 bytes chosen by its range, so U+00E9 becomes C3 A9.
  auto put = [&out](uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = text[i];
    // A high surrogate followed by a low one forms one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and ++i skips the low unit.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      put(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(unit);
    }
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Strings of different lengths never match. Only A to Z are folded, so bytes outside ASCII
  // letters must match exactly.
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace pelmora::device
