// Report descriptors come from whatever device is plugged in.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hid/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)pelmora::hid::ParseReportDescriptor(std::span<const uint8_t>(data, size));
  return 0;
}
