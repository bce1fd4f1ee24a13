#pragma once
// Device key slot -> page button, from the twelve "K%d_MAP" values of the
// capability file (value of K(i) -> button i - 1). Shared by the listener,
// which rebuilds it, and MacroSendThd, which reads it.

#include <array>
#include <map>
#include <mutex>
#include <optional>

#include "device/capability.h"

namespace pelmora::device {

class SlotMap {
 public:
  void Set(const std::array<int, kCapabilityButtons>& keyMap);
  std::optional<int> Button(int slot) const;

 private:
  mutable std::mutex mutex_;
  std::map<int, int> buttons_;
};

}  // namespace pelmora::device
