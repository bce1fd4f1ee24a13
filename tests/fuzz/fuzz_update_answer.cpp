// The update server's answer comes from the network.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const auto total = pelmora::app::ParseUpdateAnswer(std::string(reinterpret_cast<const char*>(data), size), why);
  // Either a count or a reason, never both or neither.
  if (total.has_value() == !why.empty()) __builtin_trap();
  return 0;
}
