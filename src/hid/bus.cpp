/*
 * Any usage page from 0xFF00 up counts as vendor-defined.
 */
#include "hid/bus.h"

namespace pelmora::hid {

bool ChangeEvent::HasVendorCollection() const {
  for (const auto& c : collections)
    if (c.usagePage >= 0xFF00) return true;
  return false;
}

}  // namespace pelmora::hid
