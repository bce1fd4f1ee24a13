// Ndevice.json arrives inside an archive anyone can replace.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input starts from a fresh copy of the built-in rows, so nothing one run leaves in the
  // table carries over to the next.
  std::vector<pelmora::device::DeviceEntry> rows = pelmora::device::BuiltInRows();
  // The parse result and this error text are thrown away: the target only looks for crashes and
  // sanitizer reports.
  std::string error;
  (void)pelmora::device::ParseDeviceList(std::string_view(reinterpret_cast<const char*>(data), size), rows,
                                         error);
  return 0;
}
