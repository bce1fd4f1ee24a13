#pragma once
// The phone list file of a mouse (phoneInfo.json): a JSON array of the
// phones that announced themselves. The link adds phones from its thread and
// the settings window removes them on the UI thread; every change is one
// read-modify-write under a process-wide lock, so neither loses the other's.
// A file that exists but cannot be read as a list is left as it is.

#include <functional>
#include <string>

#include "net/json_util.h"

namespace io::src {

enum class PhoneListStatus { Unchanged, Written, Bad, WriteFailed };

// Reads the list; a missing or empty file is an empty list. False (and the
// list untouched) when the file is damaged or not an array.
bool ReadPhoneList(const std::string& path, Json& list);

// Runs edit on the current list while holding the lock; when edit returns
// true the list is written back atomically.
PhoneListStatus UpdatePhoneList(const std::string& path, const std::function<bool(Json& list)>& edit);

// Removes the records whose "openId" and "phoneInfo" both match; Unchanged
// when there was none.
PhoneListStatus RemovePhone(const std::string& path, const std::string& openId, const std::string& phoneInfo);

}  // namespace io::src
