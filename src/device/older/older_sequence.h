#pragma once
// The configuration write of the older mouse families (IsStore 0-3): a
// short sequence of direct commands instead of a memory image.

#include <vector>

#include "device/apply_state.h"
#include "device/commands.h"

namespace pelmora::device {

// Function code the older families give a key value.
int OlderFamilyKeyCode(int family, int keyValue);

// The reports of the sequence, in sending order, for the current profile.
std::vector<Report> OlderFamilySequence(int family, const ApplyState& state);

// Sends the sequence on `handle`, ignoring the results; nothing is sent on
// a null handle. False when there was no handle.
bool SendOlderFamilySequence(int family, const ApplyState& state, const hid::HandlePtr& handle);

}  // namespace pelmora::device
