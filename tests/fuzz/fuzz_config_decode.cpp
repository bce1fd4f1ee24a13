// Decoding arbitrary mouse memory: any bytes, any length up to 4 KiB.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/config_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> memory(data, data + (size > 4096 ? 4096 : size));
  (void)pelmora::sim::DecodeConfiguration(memory).dump();
  return 0;
}
