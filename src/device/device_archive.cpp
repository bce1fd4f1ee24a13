#include "device/device_archive.h"

#include <unzip.h>

#include <cerrno>
#include <vector>

#include "log/log.h"
#include "platform/atomic_file.h"

namespace pelmora::device {

namespace {
unzFile Zip(void* p) { return static_cast<unzFile>(p); }
}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

DeviceArchive::~DeviceArchive() { Close(); }

int DeviceArchive::Open(const std::string& path, std::string password) {
  Close();
  zip_ = unzOpen64(path.c_str());
  if (!zip_) return kOpenFailed;
  password_ = std::move(password);
  return 0;
}

void DeviceArchive::Close() {
  if (zip_) unzClose(Zip(zip_));
  zip_ = nullptr;
  password_.clear();
}

int DeviceArchive::ItemCount(int& count) {
  count = 0;
  if (!zip_) return UNZ_PARAMERROR;
  unz_global_info64 info{};
  const int err = unzGetGlobalInfo64(Zip(zip_), &info);
  if (err != UNZ_OK) return err;
  count = static_cast<int>(info.number_entry);
  return UNZ_OK;
}

DeviceArchive::Extracted DeviceArchive::Extract(int index, const std::string& folder, std::string* name) {
  if (name) name->clear();
  if (!zip_ || index < 0) return Extracted::Failed;
  int err = unzGoToFirstFile(Zip(zip_));
  for (int i = 0; i < index && err == UNZ_OK; ++i) err = unzGoToNextFile(Zip(zip_));
  if (err != UNZ_OK) {
    log::Error("Device archive: item %d not found, err=%d", index, err);
    return Extracted::Failed;
  }

  unz_file_info64 info{};
  char rawName[512] = {};
  err = unzGetCurrentFileInfo64(Zip(zip_), &info, rawName, sizeof rawName - 1, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) {
    log::Error("Device archive: header of item %d unreadable, err=%d", index, err);
    return Extracted::Failed;
  }
  // The stored length counts every byte; a NUL inside the name or a name
  // longer than the buffer shows up as a mismatch.
  const std::string itemName(rawName);
  if (name) *name = itemName;
  if (info.size_filename != itemName.size() || !IsPlainFileName(itemName)) {
    log::Error("Device archive: item %d refused, its name \"%s\" is not a plain file name", index,
               itemName.c_str());
    return Extracted::Refused;
  }
  if (info.uncompressed_size > kMaxItemSize) {
    log::Error("Device archive: item \"%s\" refused, %llu bytes is too large", itemName.c_str(),
               static_cast<unsigned long long>(info.uncompressed_size));
    return Extracted::Refused;
  }

  err = unzOpenCurrentFilePassword(Zip(zip_), password_.empty() ? nullptr : password_.c_str());
  if (err != UNZ_OK) {
    log::Error("Device archive: item \"%s\" cannot be opened, err=%d", itemName.c_str(), err);
    return Extracted::Failed;
  }
  std::string data;
  std::vector<char> chunk(64 * 1024);
  int got = 0;
  while ((got = unzReadCurrentFile(Zip(zip_), chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
    if (data.size() + static_cast<size_t>(got) > kMaxItemSize) {
      got = UNZ_BADZIPFILE;  // more data than the header declared
      break;
    }
    data.append(chunk.data(), static_cast<size_t>(got));
  }
  // Closing checks the CRC: with a wrong password the data is garbage and
  // fails here (or already while inflating).
  const int closeErr = unzCloseCurrentFile(Zip(zip_));
  if (got < 0 || closeErr != UNZ_OK) {
    log::Error("Device archive: item \"%s\" failed (wrong password or damaged data), err=%d", itemName.c_str(),
               got < 0 ? got : closeErr);
    return Extracted::Failed;
  }

  const std::string target = folder + "/" + itemName;
  if (!platform::WriteFileAtomic(target, data)) {
    log::SystemError(errno, "Device archive: cannot write " + target);
    return Extracted::Failed;
  }
  return Extracted::Ok;
}

}  // namespace pelmora::device
