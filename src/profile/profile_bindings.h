#pragma once
// The device listener's view of the selected mouse's bindings: the model's
// stored profile, its key-slot map and the macro stores its buttons play
// from, loaded when the main window selects the mouse. Safe to call from the
// listener thread while the UI thread reloads.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

  std::optional<device::ButtonAssignment> Assignment(int row, int button) override;
  std::optional<macro::MacroRecord> Record(int row, int button, const device::ButtonAssignment& a) override;

 private:
  struct Loaded;
  std::string dataRoot_;
  std::mutex mutex_;
  std::shared_ptr<const Loaded> loaded_;  // null: nothing selected or no readable profile
};

}  // namespace pelmora::profile
