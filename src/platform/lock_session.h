#pragma once
// Locks the user's session (logind's LockSession through loginctl);
// false when it could not be asked.

namespace pelmora::platform {

bool LockSession();

}  // namespace pelmora::platform
