#pragma once
// The bus of real devices: hidraw nodes through hidapi, arrivals and
// removals through libudev's monitor.
//
// Enumerate lists one entry per top-level collection of every hidraw node,
// with report lengths read from the node's report descriptor. Open needs
// read and write permission on the node whatever the access asked for
// (hidraw nodes are opened read-write); a missing permission is EACCES.
// Handles follow HidrawHandle's rule: one thread at a time per handle.
// Watch delivers on the bus's monitor thread; a listener must not call
// Watch itself.

#include <map>
#include <memory>
#include <mutex>

#include "hid/bus.h"

struct udev_device;

namespace pelmora::hid {

class HidrawMonitor;

class HidrawBus final : public Bus {
 public:
  HidrawBus();
  ~HidrawBus() override;
  HidrawBus(const HidrawBus&) = delete;
  HidrawBus& operator=(const HidrawBus&) = delete;

  std::vector<CollectionInfo> Enumerate() override;
  OpenResult Open(const CollectionInfo& collection, Access access) override;
  void Watch(ChangeListener listener) override;

 private:
  void OnUevent(const std::string& action, udev_device* device, const ChangeListener& listener);
  void Remember(const std::vector<CollectionInfo>& collections);

  std::mutex knownMutex_;
  // Collections of every node seen, so that a removal (whose node is gone)
  // still tells whose node it was.
  std::map<std::string, std::vector<CollectionInfo>> known_;

  std::mutex watchMutex_;
  std::unique_ptr<HidrawMonitor> monitor_;
};

}  // namespace pelmora::hid
