/*
 * Implements the emulated bus. A list of nodes, each pairing a path sim:N with a mouse, answers
 * enumeration and opening, and the handles it makes forward every transfer to the mouse. Plug and
 * Unplug change the list under mutex_ and queue an arrival or removal event. A single delivery
 * thread pops events in order and calls the Watch listener with mutex_ released but listenerMutex_
 * held. WaitIdle waits on the same condition variable until the queue is empty and nothing is
 * being delivered; the destructor stops the thread and drops undelivered events.
 */
#include "sim/sim_bus.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pelmora::sim {

namespace {

// A handle on one node; every transfer goes to the mouse, which fails them
// once it is unplugged.
class SimHandle : public hid::Handle {
 public:
  SimHandle(std::shared_ptr<EmulatedMouse> mouse, hid::CollectionInfo info)
      : mouse_(std::move(mouse)), info_(std::move(info)) {}

  bool SetFeature(std::span<const uint8_t> report) override {
    if (mouse_->SetFeature(report)) return true;
    SetErrno();
    return false;
  }

  // The mouse answers min(size, 32) bytes or -1, so a 64-byte buffer gets 32 bytes and counts as a
  // failure with EIO, while a 32-byte buffer succeeds.
  int GetFeature(std::span<uint8_t> report) override {
    const int n = mouse_->GetFeature(report);
    // A short answer is a failed transfer.
    if (n == static_cast<int>(report.size())) return n;
    SetErrno();
    return -1;
  }

  int ReadInput(std::span<uint8_t> buffer, int timeoutMs) override {
    return mouse_->ReadInput(buffer, timeoutMs);
  }

  const hid::CollectionInfo& Info() const override { return info_; }

 private:
  // What the kernel says for a removed hidraw node, and for a device that
  // refused or cut short a transfer.
  void SetErrno() const { errno = mouse_->plugged() ? EIO : ENODEV; }

  std::shared_ptr<EmulatedMouse> mouse_;
  hid::CollectionInfo info_;
};

}  // namespace

// DeliveryLoop runs on this thread until the destructor sets stopping_.
SimBus::SimBus() : thread_([this] { DeliveryLoop(); }) {}

SimBus::~SimBus() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under mutex_ so the loop's wait predicate cannot miss it; join then also
    // waits for any listener call in progress to return.
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

std::vector<hid::CollectionInfo> SimBus::Collections(const Model& model, const std::string& path) {
  hid::CollectionInfo config;
  config.path = path;
  config.vid = model.vid;
  config.pid = model.pid;
  config.product = model.product;
  // Both collections share the path, ids, product and interface number; only usage page, usage and
  // report length differ.
  config.interfaceNumber = 1;
  hid::CollectionInfo events = config;

  config.usagePage = hid::kUsagePageConfig;
  config.usage = 1;
  config.featureReportLength = EmulatedMouse::kFeatureReportLength;

  events.usagePage = hid::kUsagePageEvents;
  events.usage = 1;
  events.inputReportLength = EmulatedMouse::kInputReportLength;
  return {config, events};
}

std::shared_ptr<EmulatedMouse> SimBus::Plug(const std::string& modelKey) {
  const Model* model = FindModel(modelKey);
  return model ? Plug(*model) : nullptr;
}

std::shared_ptr<EmulatedMouse> SimBus::Plug(const Model& model) {
  return Plug(std::make_shared<EmulatedMouse>(model));
}

std::shared_ptr<EmulatedMouse> SimBus::Plug(std::shared_ptr<EmulatedMouse> mouse) {
  const Model& model = mouse->model();
  hid::ChangeEvent event;
  {
    std::lock_guard lock(mutex_);
    // Node numbers come from a counter that never goes down, so a path is not reused after an
    // unplug: plug, unplug and plug again gives sim:1 and then sim:2.
    Node node{"sim:" + std::to_string(nextNumber_++), mouse};
    event.kind = hid::ChangeKind::Arrival;
    event.vid = model.vid;
    event.pid = model.pid;
    event.path = node.path;
    event.collections = Collections(model, node.path);
    nodes_.push_back(std::move(node));
  }
  // The event is queued after the bus lock is released, because Post takes mutex_ itself.
  Post(std::move(event));
  return mouse;
}

bool SimBus::Unplug(const std::shared_ptr<EmulatedMouse>& mouse) {
  hid::ChangeEvent event;
  {
    std::lock_guard lock(mutex_);
    // Mice are matched by pointer, not by model, so two mice of one model are told apart.
    auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.mouse == mouse; });
    if (it == nodes_.end()) return false;
    event.kind = hid::ChangeKind::Removal;
    event.vid = mouse->model().vid;
    event.pid = mouse->model().pid;
    event.path = it->path;
    // The collections go with the removal so that listeners can tell the
    // node was one of ours.
    event.collections = Collections(mouse->model(), it->path);
    nodes_.erase(it);
  }
  // The node leaves the list before the mouse fails its handles; from then on, Open of that path
  // gives ENOENT rather than ENODEV.
  mouse->Unplug();
  Post(std::move(event));
  return true;
}

std::string SimBus::PathOf(const std::shared_ptr<EmulatedMouse>& mouse) const {
  std::lock_guard lock(mutex_);
  for (const auto& n : nodes_)
    if (n.mouse == mouse) return n.path;
  return {};
}

std::vector<std::shared_ptr<EmulatedMouse>> SimBus::Mice() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<EmulatedMouse>> mice;
  for (const auto& n : nodes_) mice.push_back(n.mouse);
  return mice;
}

std::vector<hid::CollectionInfo> SimBus::Enumerate() {
  std::lock_guard lock(mutex_);
  std::vector<hid::CollectionInfo> out;
  for (const auto& n : nodes_) {
    // A mouse unplugged behind the bus's back is gone all the same.
    if (!n.mouse->plugged()) continue;
    for (auto& c : Collections(n.mouse->model(), n.path)) out.push_back(std::move(c));
  }
  return out;
}

// Checks run in order: an unplugged mouse gives ENODEV before a permission denial gives EACCES. A
// known path without the asked usage page and usage gives ENOENT, as does an unknown path. The
// access mode is not looked at.
hid::OpenResult SimBus::Open(const hid::CollectionInfo& collection, hid::Access) {
  std::lock_guard lock(mutex_);
  for (const auto& n : nodes_) {
    if (n.path != collection.path) continue;
    if (!n.mouse->plugged()) return {nullptr, ENODEV};
    if (denied_) return {nullptr, EACCES};
    for (auto& c : Collections(n.mouse->model(), n.path)) {
      if (c.usagePage == collection.usagePage && c.usage == collection.usage)
        return {std::make_shared<SimHandle>(n.mouse, std::move(c)), 0};
    }
    return {nullptr, ENOENT};
  }
  return {nullptr, ENOENT};
}

void SimBus::SetPermissionDenied(bool denied) {
  std::lock_guard lock(mutex_);
  denied_ = denied;
}

void SimBus::Watch(ChangeListener listener) {
  // Re-locking the non-recursive listenerMutex_ on the delivery thread would deadlock. Assigning
  // here does not disturb the call in progress, because the loop runs a copy.
  if (std::this_thread::get_id() == thread_.get_id()) {
    // Called from inside the listener: the delivery loop holds the lock.
    listener_ = std::move(listener);
    return;
  }
  std::lock_guard lock(listenerMutex_);
  listener_ = std::move(listener);
}

void SimBus::WaitIdle() {
  std::unique_lock lock(mutex_);
  // delivering_ covers the span where an event has left the queue but its listener has not
  // returned; without it, WaitIdle could return in the middle of a delivery.
  cv_.wait(lock, [this] { return events_.empty() && !delivering_; });
}

void SimBus::Post(hid::ChangeEvent event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  // notify_all, because the delivery thread and WaitIdle callers wait on the same cv_.
  cv_.notify_all();
}

void SimBus::DeliveryLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stopping_ || !events_.empty(); });
    // A bus going away tells nobody anything more.
    if (stopping_) return;
    hid::ChangeEvent event = std::move(events_.front());
    events_.pop_front();
    delivering_ = true;
    // mutex_ is released during the call so the listener can Plug, Unplug, Enumerate or Open
    // without deadlocking on the bus lock.
    lock.unlock();
    {
      std::lock_guard listenerLock(listenerMutex_);
      // A copy, so that the listener may replace itself through Watch.
      ChangeListener listener = listener_;
      if (listener) listener(event);
    }
    lock.lock();
    delivering_ = false;
    // Wakes WaitIdle callers, which re-check their predicate now that delivering_ is false.
    cv_.notify_all();
  }
}

}  // namespace pelmora::sim
