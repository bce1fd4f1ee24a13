/*
 * Reads and writes whole JSON files; ReadJsonFile sorts the outcome into three statuses, so
 * callers can tell a file to create afresh from one that must not be touched.
 */
#include "net/local_data.h"

#include <cerrno>
#include <filesystem>

#include "log/log.h"
#include "platform/atomic_file.h"

namespace io::src {

namespace log = pelmora::log;

ReadStatus ReadJsonFile(const std::string& path, Json& out) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    log::Warning("LocalData::read::!inFile.is_open >> %s", path.c_str());
    return ReadStatus::Missing;
  }
  std::string text;
  // A file that exists but cannot be read is Bad, not Missing.
  if (!pelmora::platform::ReadFile(path, text)) {
    log::Warning("LocalData::json_read::!read file >> %s", path.c_str());
    return ReadStatus::Bad;
  }
  if (text.empty()) {
    log::Warning("LocalData::json_read::json_str.empty >> %s", path.c_str());
    // An empty file holds nothing that could be lost.
    return ReadStatus::Missing;
  }
  std::string error;
  auto parsed = ParseJson(text, error);
  if (!parsed) {
    log::Error("LocalData::json_read::json.parse <%s> error : %s", path.c_str(), error.c_str());
    return ReadStatus::Bad;
  }
  out = std::move(*parsed);
  return ReadStatus::Ok;
}

bool WriteJsonFile(const std::string& path, const Json& value) {
  // The text is the Compact() form, so object keys are written in sorted order.
  if (!pelmora::platform::WriteFileAtomic(path, Compact(value))) {
    log::Warning("LocalData::write::!outFile.is_open >> %s", path.c_str());
    return false;
  }
  return true;
}

}  // namespace io::src
