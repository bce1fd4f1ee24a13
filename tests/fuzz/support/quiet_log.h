#pragma once
// Targets whose parser logs: the log's copy to standard output would cost
// more than the input and bury libFuzzer's own lines. Held for the whole
// run of an input: the lines it logged are freed by the log's writer
// thread, and unless the run waits for that, libFuzzer counts more
// allocations than frees and runs a full leak check after the input (ten
// times the cost of the input itself).

#include <fstream>
#include <string>

#include "log/log.h"

namespace pelmora::fuzz {

// libFuzzer checks for leaks after an input only while fuzzing. Merging a
// corpus (-merge=1, and its inner runs) gains nothing from the wait, which
// on a loaded machine costs a scheduler round trip per logged input.
inline bool Merging() {
  static const bool merging = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    for (std::string arg; std::getline(in, arg, '\0');)
      if (arg.rfind("-merge", 0) == 0) return true;
    return false;
  }();
  return merging;
}

class QuietLog {
 public:
  QuietLog() {
    static const bool quiet = [] {
      log::Log::Instance().SetConsoleCopy(false);
      return true;
    }();
    (void)quiet;
  }
  ~QuietLog() {
    if (!Merging()) log::Log::Instance().Flush();
  }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
};

}  // namespace pelmora::fuzz
