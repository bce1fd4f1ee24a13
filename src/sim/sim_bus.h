#pragma once
// The emulated HID bus: emulated mice plugged in and pulled out by code,
// seen by the program through the same hid::Bus interface as real devices.
// Each plugged mouse is one node "sim:N" carrying two collections: the
// configuration collection (usage page 0xFF01, usage 1, feature report 7)
// and the event collection (usage page 0xFF00, usage 1, input report 6).
//
// Arrivals and removals reach the Watch listener from the bus's own thread,
// in plug order, never on the thread that called Plug or Unplug; WaitIdle()
// blocks until every event queued so far has been delivered. Events still
// queued when the bus is destroyed are dropped.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hid/bus.h"
#include "sim/emulated_mouse.h"

namespace pelmora::sim {

class SimBus : public hid::Bus {
 public:
  SimBus();
  ~SimBus() override;
  SimBus(const SimBus&) = delete;
  SimBus& operator=(const SimBus&) = delete;

  // Plugs in a new mouse of the model; null for an unknown model key.
  std::shared_ptr<EmulatedMouse> Plug(const std::string& modelKey);
  std::shared_ptr<EmulatedMouse> Plug(const Model& model);
  // Plugs in a mouse made elsewhere (with remembered memory, say).
  std::shared_ptr<EmulatedMouse> Plug(std::shared_ptr<EmulatedMouse> mouse);
  // Pulls the mouse out: its open handles fail from now on. False when it
  // is not plugged into this bus.
  bool Unplug(const std::shared_ptr<EmulatedMouse>& mouse);
  // Node path of a plugged mouse, empty when it is not plugged here.
  std::string PathOf(const std::shared_ptr<EmulatedMouse>& mouse) const;
  std::vector<std::shared_ptr<EmulatedMouse>> Mice() const;
  // Nodes that only root may open, as on a system without the udev rule:
  // opening any of them fails with EACCES while this is set.
  void SetPermissionDenied(bool denied);

  std::vector<hid::CollectionInfo> Enumerate() override;
  hid::OpenResult Open(const hid::CollectionInfo& collection, hid::Access access) override;
  void Watch(ChangeListener listener) override;

  void WaitIdle();

  // The two collections of a mouse at `path`.
  static std::vector<hid::CollectionInfo> Collections(const Model& model, const std::string& path);

 private:
  struct Node {
    std::string path;
    std::shared_ptr<EmulatedMouse> mouse;
  };

  void Post(hid::ChangeEvent event);
  void DeliveryLoop();

  mutable std::mutex mutex_;  // nodes, queue, counters
  std::condition_variable cv_;
  std::vector<Node> nodes_;
  int nextNumber_ = 1;
  bool denied_ = false;
  std::deque<hid::ChangeEvent> events_;
  bool delivering_ = false;
  bool stopping_ = false;

  // Held while the listener runs, so Watch({}) returns only once no
  // delivery is under way (unless called from inside the listener).
  std::mutex listenerMutex_;
  ChangeListener listener_;

  std::thread thread_;  // last member: started once the rest exists
};

}  // namespace pelmora::sim
