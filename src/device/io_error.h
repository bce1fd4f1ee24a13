#pragma once
// Why a transfer with a mouse failed: the errno the HID layer left and the
// step of the protocol that broke. Each layer above adds where it was
// ("block 17 at 0x0440: ...").

#include <string>

namespace pelmora::device {

struct IoError {
  int error = 0;     // errno of the failed transfer (0: none recorded)
  std::string step;  // "staging byte 3", "programming", ...

  // The device went away (unplugged, or its node was removed).
  bool Unplugged() const;
  // "mouse unplugged", or "<step>: <system text>".
  std::string Text() const;
};

// The errno a failed HID call left, for an IoError: 0 becomes EIO, since
// every failure has some reason and "Success" would read as nonsense.
int FailureErrno();

}  // namespace pelmora::device
