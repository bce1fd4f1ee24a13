#pragma once
// The device listener's view of the selected mouse's bindings: the model's
// stored profile, its key-slot map and the macro stores its buttons play
// from, loaded when the main window selects the mouse. Safe to call from the
// listener thread while the UI thread reloads.

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/dev_response.h"

namespace pelmora::profile {

class ProfileBindings : public device::ButtonBindings {
 public:
  // The library and the built-in lists are looked up below dataRoot.
  explicit ProfileBindings(std::string dataRoot = ".");
  ~ProfileBindings() override;

  // Loads the profile of the mouse in row `row` from deviceFolder ("<data
  // root>/res/DodazAzev/<model>") and the macro stores. A profile that cannot
  // be read leaves every button unassigned; the others stay empty when
  // missing. Earlier data is dropped.
  void Reload(int row, const std::string& deviceFolder);
  // The same load on a thread of its own, so that the caller does not wait
  // for the files (the library and lists are megabytes); whichever load was
  // asked for last wins. The destructor waits for it. `after`, when given,
  // is waited for on that thread before the files are read: a profile still
  // on its way to the disk.
  void ReloadLater(int row, std::string deviceFolder, std::shared_future<void> after = {});
  // Waits until a load asked for by ReloadLater is done.
  void WaitLoaded();

  std::optional<device::ButtonAssignment> Assignment(int row, int button) override;
  std::optional<macro::MacroRecord> Record(int row, int button, const device::ButtonAssignment& a) override;

 private:
  struct Loaded;
  // Load number `ticket` (counted by requested_).
  void Load(uint64_t ticket, int row, const std::string& deviceFolder);

  std::string dataRoot_;
  std::atomic<uint64_t> requested_{0};
  std::mutex mutex_;
  std::shared_ptr<const Loaded> loaded_;  // null: nothing selected or no readable profile
  uint64_t installed_ = 0;                // ticket of loaded_
  std::thread loader_;                    // of ReloadLater; UI thread only
};

}  // namespace pelmora::profile
