// What the link reads from the data root at start-up and on each phone:
// the [Link] settings of Set.ini and a mouse's phone list (phoneInfo.json).
// The input is the settings file, a zero byte, then the phone list. The
// link always has a gateway address; a list that is not a JSON array is
// never rewritten, and an added phone reads back after the list and goes
// away again with nothing else changed. The settings are read from memory;
// the list goes through a file, as its writer only writes files (in memory
// under /dev/shm, so its three atomic rewrites a run cost little).

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "net/link_settings.h"
#include "net/phone_list.h"
#include "platform/ini.h"
#include "support/input_file.h"
#include "support/quiet_log.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmora::fuzz::QuietLog quiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string_view settingsText = input.substr(0, zero);
  const std::string_view listText = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);

  const auto ini = pelmora::platform::Ini::FromText(std::string(settingsText));
  const io::src::LinkSettings settings = io::src::LoadLinkSettings(ini);
  Check(!settings.url.empty());
  Check(settings.key == ini.GetString(io::src::kLinkSection, "sskey"));

  const std::string path = pelmora::fuzz::WriteInput("res/DodazAzev/M1/phoneInfo.json", listText);
  io::src::Json before;
  const bool readable = io::src::ReadPhoneList(path, before);
  const io::src::Json phone = {{"openId", "fuzz-open-id"}, {"phoneInfo", "fuzz-phone"}};
  const auto added = io::src::UpdatePhoneList(path, [&](io::src::Json& list) {
    list.push_back(phone);
    return true;
  });
  if (!readable) {
    Check(added == io::src::PhoneListStatus::Bad && FileBytes(path) == listText);
    return 0;
  }
  Check(before.is_array() && added == io::src::PhoneListStatus::Written);
  io::src::Json after;
  Check(io::src::ReadPhoneList(path, after) && after.size() == before.size() + 1 && after.back() == phone);
  after.erase(after.size() - 1);
  Check(after == before);
  // Removing takes every record of that phone: the list is then the old
  // one without them.
  Check(io::src::RemovePhone(path, "fuzz-open-id", "fuzz-phone") == io::src::PhoneListStatus::Written);
  io::src::Json removed;
  Check(io::src::ReadPhoneList(path, removed));
  size_t others = 0;
  for (const auto& e : before)
    others += !(e.is_object() && e.value("openId", io::src::Json()) == "fuzz-open-id" &&
                e.value("phoneInfo", io::src::Json()) == "fuzz-phone");
  Check(removed.size() == others);
  return 0;
}
