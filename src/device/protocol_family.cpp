#include "device/protocol_family.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "device/family4/memory_family.h"
#include "device/older/older_family.h"

namespace pelmora::device {

const ProtocolFamily& FamilyOf(int isStore) {
  static const MemoryFamily memory;
  static const std::array<OlderFamily, 4> older{OlderFamily(0), OlderFamily(1), OlderFamily(2),
                                                OlderFamily(3)};
  if (isStore == 4) return memory;
  if (isStore >= 0 && isStore < static_cast<int>(older.size())) return older[static_cast<size_t>(isStore)];
  // A device table may name a number of its own: such mice are spoken to as
  // the older families are, without the traits of 0-3.
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<OlderFamily>> others;
  std::lock_guard lock(mutex);
  auto& family = others[isStore];
  if (!family) family = std::make_unique<OlderFamily>(isStore);
  return *family;
}

}  // namespace pelmora::device
