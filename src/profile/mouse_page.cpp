/*
 * Holds one mouse's editable profile for the page. Reload fills config_, feature_, the lighting
 * modes and the macro stores from the device folder, falling back from the stored profile to the
 * factory copy and then clamping values into range. Edit methods change config_ and set dirty_,
 * many of them only when the value really changes. Device reports change config_ without dirty_
 * and queue a single-key rewrite of the profile file on writer_. PrepareApply queues every file on
 * writer_, builds the request and sets busy_; ApplyEnded clears busy_, waits for writer_ and
 * decides whether dirty_ may drop.
 */
#include "profile/mouse_page.h"

#include <algorithm>

#include "device/assignment_code.h"
#include "device/family4/image_cache.h"
#include "device/protocol_family.h"
#include "log/log.h"
#include "platform/atomic_file.h"
#include "profile/apply_state.h"

namespace pelmora::profile {
namespace {

// True for 0 through count - 1; checked before an index from the UI or the device reaches a
// fixed-size array.
bool InRange(int n, int count) { return n >= 0 && n < count; }

// Stored sound modes 2 to 4 map to option indices 0 to 2 in SetSoundMode and SoundModeOption.
constexpr int kFirstSoundMode = 2, kLastSoundMode = 4;

}  // namespace

int PollingHz(int option) {
  static constexpr std::array<int, kPollingOptions> kHz = {125, 250, 500, 1000};
  // Option 3 gives 1000; an option outside 0 to 3 falls back to 125, the first entry.
  return InRange(option, kPollingOptions) ? kHz[static_cast<size_t>(option)] : 125;
}

// dataRoot_ is declared first, so it is already set when the store paths below are built from it.
MousePage::MousePage(std::string dataRoot)
    : dataRoot_(std::move(dataRoot)),
      library_(macro::LibraryPaths::Under(dataRoot_)),
      shortcuts_(dataRoot_ + "/" + kShortCutListPath),
      custom_(dataRoot_ + "/" + kCustomListPath),
      guns_(dataRoot_ + "/" + kGunListPath) {
  // Built once; Reload assigns new contents to config_, feature_ and combos_ but never rebuilds
  // assigner_.
  assigner_ = std::make_unique<KeyAssigner>(config_, names_, feature_, &library_, guns_, combos_);
}

void MousePage::Reload(const Device& device) {
  // While set, PrepareApply answers Busy instead of applying a half-loaded page.
  busy_ = true;
  writer_.Wait();  // what is read below is what was last saved
  device_ = device;
  // Key names load once; a failed load is tried again on the next Reload.
  if (!namesLoaded_) namesLoaded_ = names_.Load(dataRoot_ + "/" + kLanguageTextPath);
  bool featureFound = false;
  feature_ = device::ReadDeviceFeature(device.folder, &featureFound);
  // A missing capability file is only logged; feature_ then holds whatever ReadDeviceFeature
  // returned.
  if (!featureFound) log::Warning("mouse page: no capability file in %s", device.folder.c_str());

  // A half-read profile must never reach the mouse: it starts from nothing,
  // and a stored profile that cannot be read gives way to the factory copy.
  config_ = MouseConfig{};
  source_ = ProfileSource::Stored;
  // Anything but Loaded (missing or unreadable) falls through to the factory copy.
  if (config_.Load(device.folder) != LoadResult::Loaded) {
    config_ = MouseConfig{};
    std::string text;
    bool factory = false;
    if (platform::ReadFile(MouseConfig::ResetPath(device.folder), text)) {
      try {
        config_.FromJson(Json::parse(text));
        factory = true;
      } catch (const std::exception& e) {
        log::Error("mouse page: %s: %s", MouseConfig::ResetPath(device.folder).c_str(), e.what());
      }
    }
    if (factory) {
      source_ = ProfileSource::Factory;
      log::Warning("mouse page: the stored profile of %s cannot be read; showing the factory profile",
                   device.folder.c_str());
    } else {
      config_ = MouseConfig{};
      source_ = ProfileSource::None;
      log::Error("mouse page: no readable profile in %s", device.folder.c_str());
    }
  }
  // Runs after config_ is settled, so the texts match the profile actually shown.
  config_.RefreshKeyTexts(names_, feature_);

  ledJson_ = LoadLedJson(device.folder, modes_);
  library_.Load();
  shortcuts_.Load();
  custom_.Load();
  guns_.Load();
  // A fresh object first, so combinations of the previously selected device do not survive a
  // failed load.
  combos_ = ComboMacros{};
  combos_.Load(device.folder);
  // Runs after every store is loaded, because it checks bindings against Sources(); skipped when
  // no profile was readable.
  if (source_ != ProfileSource::None) FixDanglingMacros(config_, Sources(), names_);
  // Depends on feature_ (through GearMax), read above.
  ClampValues();
  // The factory copy is not what the file holds: applying it must write.
  dirty_ = source_ == ProfileSource::Factory;
  busy_ = false;
}

void MousePage::ClampValues() {
  // With DPI_GEAR_NUM 6, a gear of 9 becomes 6 and a gear of 0 becomes 1.
  for (auto& level : config_.dpiLevels) level.gear = std::clamp(level.gear, 1, GearMax());
  if (!InRange(config_.cruseldpi, kDpiLevels)) config_.cruseldpi = 0;
  if (!InRange(config_.curporfile, kProfileCount)) config_.curporfile = 0;
  if (!InRange(config_.curselmode, kLedModes)) config_.curselmode = 0;
  if (config_.firevalue == 0) config_.firevalue = kFireDefault;
  // Clamped to the default maxima here, not to the current mode's BrightMax and SpeedMax.
  config_.brightnessvalue = std::clamp(config_.brightnessvalue, 1, kDefaultBrightMax);
  config_.frequencyvalue = std::clamp(config_.frequencyvalue, 1, kDefaultSpeedMax);
}

const LedModeDesc& MousePage::CurrentMode() const {
  // Clamping the index means a bad curselmode still yields a real entry.
  return modes_[static_cast<size_t>(std::clamp(config_.curselmode, 0, kLedModes - 1))];
}

MacroSources MousePage::Sources() const {
  // Pointers into this page's own stores, valid only while the page lives.
  return MacroSources{&library_, &shortcuts_, &custom_, &guns_, &combos_};
}

// At least 1 so that std::clamp(x, 1, GearMax()) always has low <= high, even when the capability
// data gives 0.
int MousePage::GearMax() const { return std::max(1, feature_.DPI_GEAR_NUM); }

std::string MousePage::GearText(int gear) const {
  gear = std::clamp(gear, 1, GearMax());
  auto it = feature_.DpiGears.find(gear);
  // A gear with no entry or an empty first text shows its number, for example "3".
  if (it == feature_.DpiGears.end() || it->second.empty() || it->second.front().empty())
    return std::to_string(gear);
  return it->second.front();
}

int MousePage::BrightMax() const {
  // A mode's own maximum applies only when positive; otherwise the default of 7.
  return CurrentMode().brightMax > 0 ? CurrentMode().brightMax : kDefaultBrightMax;
}
int MousePage::SpeedMax() const {
  return CurrentMode().speedMax > 0 ? CurrentMode().speedMax : kDefaultSpeedMax;
}

bool MousePage::ColourButtonEnabled(int slot) const {
  if (!InRange(slot, kLedSlots)) return false;
  // In the all-colours mode every slot is enabled regardless of its own flag.
  return config_.curselmode == kLedModeAllColours ||
         config_.ledColors[static_cast<size_t>(slot)].enabled != 0;
}

bool MousePage::MacroColoursShown() const {
  // With lighting following the configuration, the macro colour options are hidden whatever the
  // mode shows.
  if (config_.BLedForCfgEn == 1) return false;
  const auto& shown = CurrentMode().colourButton;
  return std::find(shown.begin(), shown.end(), true) != shown.end();
}

std::string MousePage::KeyText(int button) const {
  const KeyProfile* profile = config_.CurrentProfile();
  if (!profile) return {};
  auto it = profile->find(ButtonName(button));
  // Empty when no current profile exists or the button has no binding.
  return it == profile->end() ? std::string() : it->second.text;
}

// --- edits ----------------------------------------------------------------

void MousePage::SelectProfile(int n) {
  // Out-of-range and unchanged selections are both ignored and leave dirty_ alone.
  if (!InRange(n, kProfileCount) || n == config_.curporfile) return;
  config_.curporfile = n;
  dirty_ = true;
}

void MousePage::SelectDpiLevel(int n) {
  if (!InRange(n, kDpiLevels) || n == config_.cruseldpi) return;
  config_.cruseldpi = n;
  dirty_ = true;
}

bool MousePage::ToggleDpiLevel(int n) {
  // Refuses to switch off the last enabled level: with only level 2 on, toggling 2 counts no
  // others and returns false.
  if (!InRange(n, kDpiLevels)) return false;
  auto& levels = config_.dpiLevels;
  const bool turningOff = levels[static_cast<size_t>(n)].enabled != 0;
  if (turningOff) {
    int others = 0;
    for (int i = 0; i < kDpiLevels; ++i) others += i != n && levels[static_cast<size_t>(i)].enabled != 0;
    if (others == 0) return false;
  }
  levels[static_cast<size_t>(n)].enabled = turningOff ? 0 : 1;
  // Turning off the current level moves forward cyclically: current 5 with levels 0 off and 1 on
  // gives 1.
  if (turningOff && config_.cruseldpi == n) {
    for (int step = 1; step < kDpiLevels; ++step) {
      int next = (n + step) % kDpiLevels;
      if (levels[static_cast<size_t>(next)].enabled) {
        config_.cruseldpi = next;
        break;
      }
    }
  }
  dirty_ = true;
  return true;
}

int MousePage::SetDpiGear(int value) {
  const int gear = std::clamp(value, 1, GearMax());
  // Writes the current level, whose index is clamped, so a bad cruseldpi still names a real level.
  auto& level = config_.dpiLevels[static_cast<size_t>(std::clamp(config_.cruseldpi, 0, kDpiLevels - 1))];
  if (level.gear != gear) dirty_ = true;
  level.gear = gear;
  return gear;
}

void MousePage::SetDpiColour(int level, uint32_t colour) {
  if (!InRange(level, kDpiLevels)) return;
  config_.dpiLevels[static_cast<size_t>(level)].colour = colour;
  dirty_ = true;
}

int MousePage::SetFire(int value) {
  // 0 means the default, 8; other values are stored as given.
  const int fire = value == 0 ? kFireDefault : value;
  if (config_.firevalue != fire) dirty_ = true;
  config_.firevalue = fire;
  return fire;
}

void MousePage::SetPolling(int option) {
  // Stores the option index, not Hz; PollingHz turns it into a rate.
  if (!InRange(option, kPollingOptions) || option == config_.rateusbvalue) return;
  config_.rateusbvalue = option;
  dirty_ = true;
}

void MousePage::SetDirection(int option) {
  if (!InRange(option, 4) || option == config_.directionsel) return;
  config_.directionsel = option;
  dirty_ = true;
}

void MousePage::SelectLedMode(int mode) {
  if (!InRange(mode, kLedModes) || mode == config_.curselmode) return;
  config_.curselmode = mode;
  dirty_ = true;
}

int MousePage::SetBrightness(int value) {
  // Clamped to the current mode's maximum; the returned value is what the control should show.
  const int v = std::clamp(value, 1, BrightMax());
  if (config_.brightnessvalue != v) dirty_ = true;
  config_.brightnessvalue = v;
  return v;
}

int MousePage::SetSpeed(int value) {
  const int v = std::clamp(value, 1, SpeedMax());
  if (config_.frequencyvalue != v) dirty_ = true;
  config_.frequencyvalue = v;
  return v;
}

void MousePage::SetSymmetry(bool on) {
  if (config_.issysmetry == on) return;
  config_.issysmetry = on;
  dirty_ = true;
}

bool MousePage::ToggleColourSlot(int slot) {
  if (!InRange(slot, kLedSlots)) return false;
  auto& colours = config_.ledColors;
  // Same last-one rule as ToggleDpiLevel, but there is no current slot to move.
  const bool turningOff = colours[static_cast<size_t>(slot)].enabled != 0;
  if (turningOff) {
    int others = 0;
    for (int i = 0; i < kLedSlots; ++i) others += i != slot && colours[static_cast<size_t>(i)].enabled != 0;
    if (others == 0) return false;
  }
  colours[static_cast<size_t>(slot)].enabled = turningOff ? 0 : 1;
  dirty_ = true;
  return true;
}

void MousePage::SetLedColour(int slot, uint32_t colour) {
  if (!InRange(slot, kLedSlots)) return;
  config_.ledColors[static_cast<size_t>(slot)].colour = colour;
  dirty_ = true;
}

void MousePage::SetLedForCfg(bool on) {
  // The field is 0 or 1; comparing it as a bool skips a no-op change.
  if ((config_.BLedForCfgEn != 0) == on) return;
  config_.BLedForCfgEn = on ? 1 : 0;
  dirty_ = true;
}

void MousePage::SetSoundMode(int option) {
  if (option < 0) return;
  // Option 1 is stored as mode 3, which SoundModeOption maps back to 1.
  config_.curSoundMode = option + 2;
}

int MousePage::SoundModeOption() const {
  // Mode 5, or 0 for a profile that never chose one, gives -1.
  return config_.curSoundMode >= kFirstSoundMode && config_.curSoundMode <= kLastSoundMode
             ? config_.curSoundMode - kFirstSoundMode
             : -1;
}

int MousePage::KeyValueOf(int button) const {
  const KeyProfile* profile = config_.CurrentProfile();
  // 0 when there is no profile, the button is out of range or it has no binding.
  if (!profile || !InRange(button, kButtonCount)) return 0;
  auto it = profile->find(ButtonName(button));
  return it == profile->end() ? 0 : it->second.keyValue;
}

void MousePage::Record(const char* section, const char* key, const Json& value) {
  // Nothing is queued when no profile was readable, so a broken file is never partly rewritten.
  if (source_ == ProfileSource::None || device_.folder.empty()) return;
  // Behind the page's pending writes and off the UI thread; the service
  // link's rewrites of the file hold the same lock.
  const std::string path = MouseConfig::ProfilePath(device_.folder);
  // Only the one key is changed in the file text; other unsaved edits in config_ stay off the
  // disk. The callers pass string literals, which outlive the queued closure.
  writer_.Update(
      path,
      [path, section, key, value](std::string& text) { return EditProfileText(text, path, section, key, value); },
      &ProfileFileMutex());
}

bool MousePage::DeviceDpiLevel(int n, int button) {
  const int code = KeyValueOf(button);
  // Decided before the range check, so an out-of-range level still reports whether it is one to
  // announce.
  const bool record = device::IsDpiSwitch(code) || !device::FamilyOf(device_.family).HoldsImage();
  // A level beyond the six has nothing to show or store (its notice still tells it).
  if (!InRange(n, kDpiLevels)) return record;
  // config_ follows the mouse even when the report is not recorded.
  config_.cruseldpi = n;
  if (record) Record("mouseadv", "cruseldpi", n);
  return record;
}

bool MousePage::DeviceProfile(int n, int button) {
  const int code = KeyValueOf(button);
  // Same rule as DeviceDpiLevel, with the profile-switch codes.
  const bool record = device::IsProfileSwitch(code) || !device::FamilyOf(device_.family).HoldsImage();
  if (!InRange(n, kProfileCount)) return record;
  config_.curporfile = n;
  if (record) Record("mousemain", "curporfile", n);
  return record;
}

void MousePage::DeviceLedMode(int n) {
  if (!InRange(n, kLedModes)) return;
  config_.curselmode = n;
  // No button check here: every in-range mode is recorded.
  Record("mouseled", "curselmode", n);
}

int MousePage::StepDpiLevel(int code) {
  const auto enabled = [this](int n) { return config_.dpiLevels[static_cast<size_t>(n)].enabled != 0; };
  int level = config_.cruseldpi;
  // Levels that are off are skipped; with current 3 and only 0, 1 and 5 on, down gives 1, up gives
  // 5 and around gives 5.
  if (code == device::code::kDpiDown) {  // down, no wrap below 0
    for (int n = level - 1; n >= 0; --n)
      if (enabled(n)) {
        level = n;
        break;
      }
  } else if (code == device::code::kDpiUp) {  // up, no wrap above 5
    for (int n = level + 1; n < kDpiLevels; ++n)
      if (enabled(n)) {
        level = n;
        break;
      }
  } else if (code == device::code::kDpiLoop) {  // around, 5 wraps to 0
    for (int step = 1; step < kDpiLevels; ++step)
      if (enabled((level + step) % kDpiLevels)) {
        level = (level + step) % kDpiLevels;
        break;
      }
  } else {
    // Other codes change nothing and record nothing.
    return -1;
  }
  config_.cruseldpi = level;
  Record("mouseadv", "cruseldpi", level);
  return level;
}

int MousePage::NextLedMode() const {
  // The last step comes back to the current mode, so it is returned when no other mode is shown.
  for (int step = 1; step <= kLedModes; ++step) {
    int next = (config_.curselmode + step) % kLedModes;
    if (modes_[static_cast<size_t>(next)].Shown()) return next;
  }
  return config_.curselmode;
}

// --- apply ------------------------------------------------------------------

ApplyPlan MousePage::PrepareApply(bool useRandomDelay, bool keepStamp) {
  ApplyPlan plan;
  if (busy_) {
    plan.outcome = ApplyPlan::Outcome::Busy;
    return plan;
  }
  // No readable profile or no device: nothing is saved or written.
  if (source_ == ProfileSource::None || device_.folder.empty()) {
    plan.outcome = ApplyPlan::Outcome::Refused;
    return plan;
  }
  // Edits never change the stamp; without this the mouse's equal stamp
  // would skip every write after the first.
  if (dirty_ && !keepStamp) config_.randomNum = 0;
  // The files are written by the writer thread while the mouse is written:
  // reaching the disk (an 800 KB library among them) takes longer than a
  // frame lasts.
  const std::string profilePath = MouseConfig::ProfilePath(device_.folder);
  // Only the text is made here; if it fails, refusing now means no file has been queued yet.
  std::optional<std::string> profileText = config_.SaveText(profilePath);
  if (!profileText) {
    log::Error("mouse page: the profile cannot be saved in %s", device_.folder.c_str());
    plan.outcome = ApplyPlan::Outcome::Refused;
    return plan;
  }
  bool prepared = true;
  // A failed store is logged and marks the save failed, but the apply still goes ahead.
  auto unsaved = [&prepared](const char* what) {
    log::Error("mouse page: the %s cannot be saved", what);
    prepared = false;
  };
  // The gun list is the largest of these: its text is made by the writer.
  if (guns_.PrepareRewrite())
    writer_.Write(guns_.path(), [entries = guns_.entries()] { return macro::MacroList::Text(entries); });
  else
    unsaved("gun list");
  if (combos_.PrepareRewrite(device_.folder))
    writer_.Write(ComboMacros::PathIn(device_.folder), [combos = combos_] { return combos.Text(); });
  else
    unsaved("key combinations");
  // Shares the lock that Record and QueueStamp use for their rewrites of this file.
  writer_.Write(profilePath, std::move(*profileText), &ProfileFileMutex());
  // Must precede RebuildText so the saved library lists the bindings just saved.
  config_.RebuildMacroUsage(library_, device_.modelName, names_);
  if (auto makeText = library_.RebuildText())
    writer_.Write(library_.paths().library, std::move(*makeText));
  else
    unsaved("macro library");
  plan.saved = true;
  saveFailed_ = !prepared;
  // Cleared before the apply thread can set it again in settle.
  settleFailed_ = false;
  // The factory copy is now being written as the stored profile.
  source_ = ProfileSource::Stored;

  device::MouseApply4th apply;
  apply.SetState(ToApplyState(config_, feature_, Sources(), useRandomDelay));
  plan.request.family = device_.family;
  plan.request.handle = device_.handle;
  plan.request.currentHandle = device_.handle;
  plan.request.apply = std::move(apply);
  plan.request.profileStamp = config_.randomNum;
  plan.request.imageCacheKey = device::ImageCacheKey(device_.folder);
  plan.request.settle = [this] {
    // Runs on the apply thread; the atomic flag carries a failed file write back to ApplyEnded.
    if (!writer_.Wait()) settleFailed_ = true;
  };
  plan.outcome = ApplyPlan::Outcome::Start;
  busy_ = true;
  return plan;
}

void MousePage::ApplyEnded(const device::ApplyOutcome& outcome) {
  busy_ = false;
  // The apply's thread waited for the files; an apply that never started
  // waits here.
  if (!writer_.Wait() || settleFailed_.exchange(false)) saveFailed_ = true;
  if (outcome.stampStored) config_.randomNum = outcome.stamp;
  // A partly written mouse gets stamp 0, so the next apply is not skipped as already done.
  if (device::PartlyWritten(outcome.status)) config_.randomNum = 0;
  // Edits that did not reach the disk stay marked, so the next Apply saves
  // them again.
  if ((outcome.ok() || outcome.status == device::ApplyStatus::Skipped) && !saveFailed_) dirty_ = false;
}

bool MousePage::QueueStamp(const std::string& folder, uint16_t stamp) {
  const std::string path = MouseConfig::ProfilePath(folder);
  writer_.Update(
      path, [path, stamp](std::string& text) { return EditProfileStamp(text, path, stamp); },
      &ProfileFileMutex());
  // Always true; a failed rewrite shows up only later through writer_.Wait.
  return true;
}

void MousePage::Revert() {
  // Ignored while busy or before any device was selected.
  if (busy_ || device_.folder.empty()) return;
  Reload(device_);
}

bool MousePage::Reset() {
  if (busy_ || device_.folder.empty()) return false;
  // Queued writes finish first, so ResetProfile works on the file as last saved.
  writer_.Wait();
  if (!config_.ResetProfile(device_.folder)) return false;
  Reload(device_);
  // Reload of a readable stored file clears dirty_; setting it again makes the next Apply write
  // the reset profile.
  dirty_ = true;
  return true;
}

ImportStatus MousePage::Import(const std::string& chosenPath) {
  writer_.Wait();
  ImportStatus status =
      config_.ImportProfile(device_.modelName, chosenPath, MouseConfig::ProfilePath(device_.folder));
  // Any other status leaves the page as it was.
  if (status == ImportStatus::Imported) {
    Reload(device_);
    dirty_ = true;
  }
  return status;
}

bool MousePage::Export(const std::string& chosenPath) {
  writer_.Wait();
  // Exports the profile file on disk, not config_: edits not yet applied are left out.
  return config_.ExportProfile(device_.modelName, MouseConfig::ProfilePath(device_.folder), chosenPath);
}

SoundLightingCopy MousePage::CopyLightingToSoundWave() const {
  SoundLightingCopy copy;
  copy.currentDpi = config_.cruseldpi;
  for (int i = 0; i < kDpiLevels; ++i)
    copy.dpiLevels[static_cast<size_t>(i)] = config_.dpiLevels[static_cast<size_t>(i)].gear;
  for (int i = 0; i < kLedSlots; ++i)
    if (config_.ledColors[static_cast<size_t>(i)].enabled) copy.colourEnableMask |= 1 << i;
  copy.mode = config_.curselmode;
  copy.speed = config_.frequencyvalue;
  copy.direction = config_.directionsel;
  copy.brightness = config_.brightnessvalue;
  copy.symmetry = config_.issysmetry ? 1 : 0;
  return copy;
}

}  // namespace pelmora::profile
