#pragma once
// Targets whose parser logs: the log's copy to standard output would cost
// more than the input and bury libFuzzer's own lines. Held for the whole
// run of an input: the lines it logged are freed by the log's writer
// thread, and unless the run waits for that, libFuzzer counts more
// allocations than frees and runs a full leak check after the input (ten
// times the cost of the input itself).

#include "log/log.h"

namespace pelmora::fuzz {

class QuietLog {
 public:
  QuietLog() {
    static const bool quiet = [] {
      log::Log::Instance().SetConsoleCopy(false);
      return true;
    }();
    (void)quiet;
  }
  ~QuietLog() { log::Log::Instance().Flush(); }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
};

}  // namespace pelmora::fuzz
