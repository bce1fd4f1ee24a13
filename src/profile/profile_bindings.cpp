/*
 * Keeps, for one device row at a time, a read-only snapshot of its profile, capability data and
 * macro stores, so a button listener can look up assignments and macros from any thread. Each
 * reload takes a ticket from requested_; Load builds a fresh Loaded on the side and installs it
 * under mutex_ unless a later ticket was installed first. Readers copy the shared_ptr under the
 * lock and work without it, so a reload never changes a set in use. ReloadLater runs the load on
 * loader_ after a given future, joining the previous loader first.
 */
#include "profile/profile_bindings.h"

#include "device/capability.h"
#include "log/log.h"
#include "profile/apply_state.h"
#include "profile/combo_macros.h"
#include "profile/mouse_config.h"

namespace pelmora::profile {

// Everything one selection needs, replaced as a whole on reload so that the
// listener never sees a half-loaded set.
struct ProfileBindings::Loaded {
  explicit Loaded(const std::string& root)
      : library(macro::LibraryPaths::Under(root)),
        shortcuts(root + "/" + kShortCutListPath),
        custom(root + "/" + kCustomListPath),
        guns(root + "/" + kGunListPath) {}

  // -1 matches no row until Load sets it.
  int row = -1;
  MouseConfig config;
  device::DeviceFeature feature;
  macro::MacroLibrary library;
  macro::MacroList shortcuts, custom, guns;
  ComboMacros combos;

  const KeyBinding* Binding(int button) const {
    const KeyProfile* profile = config.CurrentProfile();
    if (!profile) return nullptr;
    auto it = profile->find(ButtonName(button));
    return it == profile->end() ? nullptr : &it->second;
  }
};

ProfileBindings::ProfileBindings(std::string dataRoot) : dataRoot_(std::move(dataRoot)) {}
// Joins the loader so its thread never uses a destroyed object.
ProfileBindings::~ProfileBindings() { WaitLoaded(); }

void ProfileBindings::Reload(int row, const std::string& deviceFolder) {
  // Loads on the caller's thread.
  Load(++requested_, row, deviceFolder);
}

void ProfileBindings::ReloadLater(int row, std::string deviceFolder, std::shared_future<void> after) {
  const uint64_t ticket = ++requested_;
  // Assigning to a still-joinable std::thread would terminate the program, so the previous loader
  // is joined first.
  WaitLoaded();
  loader_ = std::thread([this, ticket, row, folder = std::move(deviceFolder), after = std::move(after)] {
    // An empty future means no wait.
    if (after.valid()) after.wait();
    Load(ticket, row, folder);
  });
}

void ProfileBindings::WaitLoaded() {
  if (loader_.joinable()) loader_.join();
}

void ProfileBindings::Load(uint64_t ticket, int row, const std::string& deviceFolder) {
  // A load asked for later may finish first: it is the one that stays.
  auto install = [this, ticket](std::shared_ptr<const Loaded> loaded) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An older load that finishes after a newer one is dropped.
    if (ticket < installed_) return;
    installed_ = ticket;
    loaded_ = std::move(loaded);
  };
  auto next = std::make_shared<Loaded>(dataRoot_);
  next->row = row;
  const LoadResult result = next->config.Load(deviceFolder);
  if (result != LoadResult::Loaded) {
    log::Warning("bindings of row %d: profile of %s %s; its buttons stay unassigned", row,
                 deviceFolder.c_str(), result == LoadResult::Missing ? "missing" : "unreadable");
    // Installs nothing, so the previous device's bindings do not answer for this row.
    install(nullptr);
    return;
  }
  next->feature = device::ReadDeviceFeature(deviceFolder);
  // A store that fails to load keeps what was read; its macros that are
  // gone then count as not found.
  if (next->library.Load() == macro::LoadStatus::kFailed) log::Warning("bindings: macro library unreadable");
  for (macro::MacroList* list : {&next->shortcuts, &next->custom, &next->guns})
    if (list->Load() == macro::LoadStatus::kFailed)
      log::Warning("bindings: macro list %s unreadable", list->path().c_str());
  if (next->combos.Load(deviceFolder) == macro::LoadStatus::kFailed)
    log::Warning("bindings: combinations of %s unreadable", deviceFolder.c_str());
  install(std::move(next));
}

std::optional<device::ButtonAssignment> ProfileBindings::Assignment(int row, int button) {
  std::shared_ptr<const Loaded> loaded;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loaded = loaded_;
  }
  // Nothing while no set is installed or the set belongs to another row.
  if (!loaded || loaded->row != row) return std::nullopt;
  const KeyBinding* binding = loaded->Binding(button);
  if (!binding) return std::nullopt;
  return device::ButtonAssignment{binding->keyValue, binding->LeftValEn};
}

std::optional<macro::MacroRecord> ProfileBindings::Record(int row, int button,
                                                          const device::ButtonAssignment& a) {
  std::shared_ptr<const Loaded> loaded;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loaded = loaded_;
  }
  if (!loaded || loaded->row != row) return std::nullopt;
  // The button's stored identifiers with the code the listener acts on.
  KeyBinding binding;
  // An unbound button starts from a default binding; the code comes from the listener either way.
  if (const KeyBinding* stored = loaded->Binding(button)) binding = *stored;
  binding.keyValue = a.keyValue;
  // Buttons outside the capability table use slot 0.
  const int slot = button >= 0 && button < device::kCapabilityButtons ? loaded->feature.KeyMap[button] : 0;
  MacroSources sources{&loaded->library, &loaded->shortcuts, &loaded->custom, &loaded->guns, &loaded->combos};
  auto record = ResolveKeyMacro(binding, loaded->config.curporfile, slot, sources);
  if (!record) return std::nullopt;
  return *record;
}

}  // namespace pelmora::profile
