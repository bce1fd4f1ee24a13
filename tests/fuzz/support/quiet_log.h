#pragma once
// Targets whose parser logs: the log's copy to standard output would cost
// more than the input and bury libFuzzer's own lines.

#include "log/log.h"

namespace pelmora::fuzz {

inline void QuietLog() {
  static const bool quiet = [] {
    log::Log::Instance().SetConsoleCopy(false);
    return true;
  }();
  (void)quiet;
}

}  // namespace pelmora::fuzz
