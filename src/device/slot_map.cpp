/*
 * Keeps the slot-to-button lookup behind a mutex; Set builds the new map unlocked and swaps it in
 * whole.
 */
#include "device/slot_map.h"

namespace pelmora::device {

void SlotMap::Set(const std::array<int, kCapabilityButtons>& keyMap) {
  std::map<int, int> buttons;
  for (int i = 0; i < kCapabilityButtons; ++i) {
    // A repeated slot value keeps the last button index.
    if (keyMap[i] != 0) buttons[keyMap[i]] = i;  // 0: the model has no such button
  }
  std::lock_guard lock(mutex_);
  buttons_ = std::move(buttons);
}

std::optional<int> SlotMap::Button(int slot) const {
  std::lock_guard lock(mutex_);
  auto it = buttons_.find(slot);
  if (it == buttons_.end()) return std::nullopt;
  return it->second;
}

}  // namespace pelmora::device
