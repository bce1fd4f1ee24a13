/*
 * Owns the shared event state and threads and wires them together. Listen builds each DevResponse
 * on pointers to the shared queue, slot map, playback state, bindings and thread ids, so those
 * members must outlive every listener.
 */
#include "app/device_events.h"

#include <algorithm>

#include "device/protocol_family.h"

namespace pelmora::app {

// local_ is built from inputSink_, and player_ from local_ and relay_, so this relies on the
// member declaration order.
DeviceEvents::DeviceEvents(device::EventSink& window, device::ButtonBindings& bindings,
                           std::unique_ptr<platform::InputSink> inputSink, macro::RandomDelaySource delays)
    : window_(window),
      bindings_(bindings),
      inputSink_(std::move(inputSink)),
      local_(inputSink_.get()),
      player_(playback_, macro::PlaybackOutputs{&local_, &relay_, [this] { return relaysInput_.load(); }},
              std::move(delays)),
      sender_(queue_, slotMap_, window_) {}

DeviceEvents::~DeviceEvents() {
  {
    std::lock_guard lock(listenersMutex_);
    listeners_.clear();  // each stops and joins
  }
  player_.Stop();
  sender_.Stop();
}

void DeviceEvents::Start() {
  sender_.Start();
  player_.Start();
}

void DeviceEvents::Listen(const device::ListenTarget& target) {
  // The player's output callback reads this flag, so the newest target's family decides the path.
  relaysInput_ = device::FamilyOf(target.isStore).RelaysInput();
  auto listener = std::make_unique<device::DevResponse>(
      device::EventContext{&window_, &queue_, &slotMap_, &playback_, &bindings_, &threadIds_}, target);
  listener->Start();
  std::lock_guard lock(listenersMutex_);
  // Finished listeners are reaped only here; running older ones stay in the list.
  std::erase_if(listeners_, [](const auto& l) { return l->finished(); });
  listeners_.push_back(std::move(listener));
}

void DeviceEvents::DeviceRemoved() { playback_.DeviceRemoved(); }

size_t DeviceEvents::listeners() const {
  std::lock_guard lock(listenersMutex_);
  return static_cast<size_t>(
      std::count_if(listeners_.begin(), listeners_.end(), [](const auto& l) { return !l->finished(); }));
}

}  // namespace pelmora::app
