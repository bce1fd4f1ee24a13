/*
 * Keeps every access to phone list files behind one mutex shared by all paths, so a read, the edit
 * callback and the atomic write happen as one step. ReadLocked turns a missing file into an empty
 * array and refuses anything that is not an array, so UpdatePhoneList returns Bad without calling
 * edit.
 */
#include "net/phone_list.h"

#include <mutex>

#include "log/log.h"
#include "net/local_data.h"

namespace io::src {

namespace log = pelmora::log;

namespace {
std::mutex& ListMutex() {
  // A function-local static is built on first use, so it exists before any caller locks it.
  static std::mutex m;
  return m;
}

bool ReadLocked(const std::string& path, Json& list) {
  Json read = Json::array();
  const ReadStatus status = ReadJsonFile(path, read);
  if (status == ReadStatus::Missing) {
    list = Json::array();
    return true;
  }
  if (status == ReadStatus::Bad || !read.is_array()) {
    log::Error("phone list <%s> is not a list; it is left as it is", path.c_str());
    return false;
  }
  list = std::move(read);
  return true;
}
}  // namespace

bool ReadPhoneList(const std::string& path, Json& list) {
  std::lock_guard lock(ListMutex());
  return ReadLocked(path, list);
}

PhoneListStatus UpdatePhoneList(const std::string& path, const std::function<bool(Json& list)>& edit) {
  std::lock_guard lock(ListMutex());
  Json list;
  if (!ReadLocked(path, list)) return PhoneListStatus::Bad;
  if (!edit(list)) return PhoneListStatus::Unchanged;
  return WriteJsonFile(path, list) ? PhoneListStatus::Written : PhoneListStatus::WriteFailed;
}

PhoneListStatus RemovePhone(const std::string& path, const std::string& openId, const std::string& phoneInfo) {
  return UpdatePhoneList(path, [&](Json& list) {
    const size_t before = list.size();
    Json kept = Json::array();
    for (Json& e : list) {
      // A record must be an object whose two strings both equal the arguments; a missing member
      // never matches.
      const bool match = e.is_object() && GetString(e, "openId") == openId && GetString(e, "phoneInfo") == phoneInfo;
      if (!match) kept.push_back(std::move(e));
    }
    list = std::move(kept);
    return list.size() != before;
  });
}

}  // namespace io::src
