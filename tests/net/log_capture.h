#pragma once
// Points the process log at a fresh file and reads back what was written.

#include <fstream>
#include <sstream>
#include <string>

#include "log/log.h"
#include "support/temp_dir.h"

namespace pelmora::testing {

class LogCapture {
 public:
  LogCapture() { log::Log::Instance().setLogPath(dir_ / "TestLog", false); }
  std::string Text() {
    log::Log::Instance().Flush();
    std::ifstream in(log::Log::Instance().FileName());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Contains(const std::string& needle) { return Text().find(needle) != std::string::npos; }

 private:
  TempDir dir_;
};

}  // namespace pelmora::testing
