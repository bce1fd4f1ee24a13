/*
 * Classifies a failed transfer's errno as an unplug (ENODEV, ENXIO, ESHUTDOWN) or as text,
 * prefixed by the protocol step when one was recorded.
 */
#include "device/io_error.h"

#include <cerrno>
#include <cstring>

namespace pelmora::device {

bool IoError::Unplugged() const { return error == ENODEV || error == ENXIO || error == ESHUTDOWN; }

std::string IoError::Text() const {
  if (Unplugged()) return "mouse unplugged";
  const std::string reason = error ? std::strerror(error) : "failed";
  return step.empty() ? reason : step + ": " + reason;
}

int FailureErrno() { return errno ? errno : EIO; }

}  // namespace pelmora::device
