// The service's message handlers: any text a gateway might send, dispatched
// to a WxServer whose host records what would reach the mouse. Every value
// that reaches the host must be inside its range.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "net/recording_host.h"
#include "net/wx_server.h"
#include "../support/quiet_log.h"

namespace {

struct Setup {
  pelmora::testing::RecordingHost host;
  std::string root;
  std::unique_ptr<io::src::WxServer> server;
  Setup() {
    root = (std::filesystem::temp_directory_path() / ("pelmora-fuzz-link-" + std::to_string(::getpid())))
               .string();
    std::filesystem::create_directories(root + "/res/DodazAzev/M1");
    io::src::LinkSettings settings;
    settings.url = "ws://127.0.0.1:1";
    settings.dataRoot = root;
    server = std::make_unique<io::src::WxServer>(host, settings);
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmora::fuzz::QuietLog quiet;
  static Setup s;
  s.server->on_text(std::string_view(reinterpret_cast<const char*>(data), size));
  std::lock_guard lock(s.host.mutex);
  for (const auto& w : s.host.writes) {
    const bool ok = w.brightness >= 1 && w.brightness <= 7 && w.speed >= 1 && w.speed <= 6 &&
                    w.direction >= 0 && w.direction <= 3 && w.mode >= 0 && w.mode < io::src::kLightingModes;
    if (!ok) __builtin_trap();
  }
  s.host.writes.clear();
  return 0;
}
