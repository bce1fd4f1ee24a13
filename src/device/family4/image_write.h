#pragma once
// Writes bytes of a configuration image into a family-4 mouse: block by
// block with the memory protocol, optionally reading each block back and
// writing a block that reads wrong once more; then the finish sequence,
// whatever happened. Failures say which block and why.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/family4/config_image.h"
#include "device/io_error.h"
#include "hid/bus.h"

namespace pelmora::device {

// Progress of a transfer, 0-100.
using ProgressFn = std::function<void(int percent)>;

struct SendResult {
  bool ok = false;
  int blocksSent = 0;
  int blocksTotal = 0;
  int bytesSent = 0;
  int blocksRewritten = 0;           // read back wrong once, written again
  IoError error;                     // the failed transfer, when one failed
  std::string where;                 // "block 17 at 0x0440" or "verifying block 3 at 0x0020"
  std::vector<uint16_t> mismatched;  // addresses still wrong after the second write
  bool Unplugged() const { return !ok && error.Unplugged(); }
  // Why it failed, "" when it did not ("during block 3 at 0x0040" for an
  // unplug, which the apply's status names).
  std::string Reason() const;
};

// Sends `bytes` on `memory` (runs of present addresses, split by the block
// rules), verifying each block when asked; then Finish on `finishHandle`
// (skipped only when it is null); then progress 100 on success, else 0.
SendResult SendImage(const hid::HandlePtr& memory, const hid::HandlePtr& finishHandle,
                     const ConfigImage& bytes, bool verify, const ProgressFn& progress);

}  // namespace pelmora::device
