#pragma once
// The password-protected zip archive that carries the device list
// (traditional zip encryption). Three operations: open with a password,
// count the items, extract item i into a folder. An item is extracted only
// under a plain file name, so an archive can never write outside that folder.

#include <string>
#include <string_view>

struct unz_file_info64_s;

namespace pelmora::device {

class DeviceArchive {
 public:
  // Error code reported when the archive cannot be opened at all.
  static constexpr int kOpenFailed = 65536;
  // Items larger than this are refused rather than read into memory.
  static constexpr size_t kMaxItemSize = 16 * 1024 * 1024;

  enum class Extracted { Ok, Refused, Failed };

  DeviceArchive() = default;
  ~DeviceArchive();
  DeviceArchive(const DeviceArchive&) = delete;
  DeviceArchive& operator=(const DeviceArchive&) = delete;

  // 0 on success, kOpenFailed when the file is missing or not a zip archive.
  int Open(const std::string& path, std::string password);
  bool IsOpen() const { return zip_ != nullptr; }
  // 0 and the number of items, or the archive reader's (negative) error code.
  int ItemCount(int& count);
  // Decrypts and inflates item `index` and writes it atomically to
  // folder/<its name>. Refused: the stored name is not a plain file name.
  // Failed: wrong password, damaged data or the file could not be written;
  // nothing is written then. `name` receives the stored name.
  Extracted Extract(int index, const std::string& folder, std::string* name = nullptr);
  void Close();

 private:
  bool ReadItem(const unz_file_info64_s& info, std::string& data, std::string& why);

  void* zip_ = nullptr;  // unzFile
  std::string password_;
};

// A name that stays inside the folder it is extracted to: not empty, not
// "." or "..", no folder part ('/' or '\\'), no NUL character.
bool IsPlainFileName(std::string_view name);

}  // namespace pelmora::device
