#pragma once
// The mouse page without its window: the selected mouse's profile, the
// model's capability data and lighting modes, the edit rules of the page's
// controls, the busy flag, "changed, not yet applied", and what an Apply
// saves and hands to the apply thread. The window (app/mouse_ui) shows this
// state and turns notifications into these calls.

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include "device/apply_decision.h"
#include "device/capability.h"
#include "macro/macro_library.h"
#include "macro/macro_list.h"
#include "platform/file_writer.h"
#include "profile/combo_macros.h"
#include "profile/key_assign.h"
#include "profile/key_names.h"
#include "profile/led_json.h"
#include "profile/macro_sources.h"
#include "profile/mouse_config.h"
#include "profile/sound_wave.h"

namespace pelmora::profile {

inline constexpr int kDefaultBrightMax = 7;
inline constexpr int kDefaultSpeedMax = 6;
inline constexpr int kFireDefault = 8;
inline constexpr int kPollingOptions = 4;

// Polling option index -> rate in Hz (the device code is 1000 / Hz - 1).
int PollingHz(int option);

// Where the profile shown came from.
enum class ProfileSource {
  Stored,   // the model's MouseConfig.json
  Factory,  // the stored one was missing or broken: ResetMouseConfig.json
  None,     // neither could be read: nothing may be written to the mouse
};

struct ApplyPlan {
  enum class Outcome {
    Start,    // request is ready: start the apply thread
    Busy,     // an apply or reload runs: nothing done
    Refused,  // no usable profile: nothing saved or written
  };
  Outcome outcome = Outcome::Refused;
  device::ApplyRequest request;
  bool saved = false;  // the profile file was rewritten
};

class MousePage {
 public:
  // dataRoot holds res/ (the program's current directory in the program).
  explicit MousePage(std::string dataRoot = ".");

  // --- the selected mouse -----------------------------------------------
  struct Device {
    std::string folder;     // "<root>/res/DodazAzev/<DevFolder>"
    std::string modelName;  // for macro usage and profile export
    int family = 4;         // IsStore
    hid::HandlePtr handle;  // hDevWr of the row
    int ledType = 0;        // StoreType of the row; 4 shows slot colours in the text too
  };
  // The whole page from the device folder. The busy flag is set meanwhile.
  void Reload(const Device& device);
  const Device& device() const { return device_; }
  ProfileSource source() const { return source_; }
  LedJsonResult ledJson() const { return ledJson_; }

  // --- state --------------------------------------------------------------
  const MouseConfig& config() const { return config_; }
  MouseConfig& config() { return config_; }
  const device::DeviceFeature& feature() const { return feature_; }
  const LedModes& modes() const { return modes_; }
  const LedModeDesc& CurrentMode() const;
  const KeyNameTable& names() const { return names_; }
  macro::MacroLibrary& library() { return library_; }
  macro::MacroList& guns() { return guns_; }
  ComboMacros& combos() { return combos_; }
  MacroSources Sources() const;
  bool busy() const { return busy_; }
  // Edited since the last load or write.
  bool dirty() const { return dirty_; }
  void MarkChanged() { dirty_ = true; }

  int GearMax() const;  // DPI_GEAR_NUM, at least 1
  // The gear's DPI number as the capability file shows it ("1600").
  std::string GearText(int gear) const;
  int BrightMax() const;  // of the current mode
  int SpeedMax() const;
  // "btn_MouseLed_ColVal%d" enabled: by the slot, or always in mode 11.
  bool ColourButtonEnabled(int slot) const;
  // The current lighting mode shows colour slots, and the lighting does not
  // follow the configuration: the macro colour options have a meaning.
  bool MacroColoursShown() const;
  // Button text of the current profile ("Left button", "M:name", ...).
  std::string KeyText(int button) const;

  // --- edits (each marks the page changed) ------------------------------
  void SelectProfile(int n);
  void SelectDpiLevel(int n);
  // Toggles level n; false when refused (it was the last enabled level).
  bool ToggleDpiLevel(int n);
  // Returns the gear stored in the current level.
  int SetDpiGear(int value);
  void SetDpiColour(int level, uint32_t colour);
  int SetFire(int value);
  void SetPolling(int option);
  void SetDirection(int option);
  void SelectLedMode(int mode);
  int SetBrightness(int value);
  int SetSpeed(int value);
  void SetSymmetry(bool on);
  bool ToggleColourSlot(int slot);
  void SetLedColour(int slot, uint32_t colour);
  void SetLedForCfg(bool on);
  // Sound-reactive lighting: saved with the profile on Apply, never sent to
  // the mouse, so none of these marks the page changed.
  void SetSoundMode(int option);  // option index of "SoundWaveLightMode"
  // The option of "SoundWaveLightMode" for the stored mode; -1 when it is
  // none of the sound modes 2, 3 and 4 (nothing chosen yet).
  int SoundModeOption() const;
  void SetSoundTab(bool soundTab) { config_.curTabType = soundTab; }
  void SetSoundStarted(bool on) { config_.curStartFlag = on; }

  // Values the device reports: no edit of the user, the page is not marked.
  // Recorded values are also stored in the profile file alone (the mouse
  // moved on its own; the page's other edits stay unsaved).
  // A DPI level from `button` (the button that changed it): recorded when
  // that button is a DPI key (6, 11, 12) or the mouse is not of the memory
  // family. Returns whether the report is one to record (and announce).
  bool DeviceDpiLevel(int n, int button);
  // A key profile, likewise: recorded for a profile key (22 to 26) or a
  // mouse not of the memory family.
  bool DeviceProfile(int n, int button);
  // A lighting mode the mouse moved to: always recorded.
  void DeviceLedMode(int n);
  // A DPI key the program carries out (its code: 12 down, 11 up, 6 around):
  // the new current level, also stored in the profile file alone (the
  // mouse moved on its own, the page's other edits stay unsaved). -1 when
  // the code is none of these.
  int StepDpiLevel(int code);
  // The next offered lighting mode after the current one (13 wraps to 0).
  int NextLedMode() const;

  // The key popup's logic on this page's profile and stores.
  KeyAssigner& assigner() { return *assigner_; }

  // --- apply --------------------------------------------------------------
  // Saves what the page holds (gun list, combinations, profile, macro usage
  // in the library) and builds the request. A changed page clears the
  // profile's stamp first, so the write is never skipped as done; an
  // unchanged one keeps it and the mouse decides. Sets the busy flag on
  // Start; ApplyEnded clears it. keepStamp: the stamp stays even when the
  // page changed (the fix-mode write).
  // The files are written by a thread of their own while the mouse is
  // written; the apply's last step waits for them (request.settle).
  ApplyPlan PrepareApply(bool useRandomDelay, bool keepStamp = false);
  void ApplyEnded(const device::ApplyOutcome& outcome);
  // The files of the last apply could not all be written (each is logged).
  bool SaveFailed() const { return saveFailed_; }
  // Stores a stamp in the profile file only ("random"), as the apply thread
  // does when it draws one: queued behind the profile's pending writes (any
  // thread; a failure is logged and reaches ApplyEnded).
  bool QueueStamp(const std::string& folder, uint16_t stamp);
  // Waits until the files asked for so far are written; false when one
  // could not be.
  bool WaitForSaves() { return writer_.Wait(); }
  // Ready once the files asked for so far are written, for a reader of
  // them on another thread (the values the device reports are stored this
  // way too).
  std::shared_future<void> Saved() { return writer_.Written(); }

  // Back to the stored profile: edits since the last write are dropped.
  void Revert();
  // The factory copy replaces the stored profile; the page shows it and is
  // marked changed (the mouse is written only by Apply).
  bool Reset();
  ImportStatus Import(const std::string& chosenPath);
  bool Export(const std::string& chosenPath);

  // What the sound-reactive lighting reads.
  SoundLightingCopy CopyLightingToSoundWave() const;

 private:
  void ClampValues();
  // The stored profile gets `value` unless no profile was readable.
  void Record(const char* section, const char* key, const Json& value);
  int KeyValueOf(int button) const;

  std::string dataRoot_;
  Device device_;
  ProfileSource source_ = ProfileSource::None;
  LedJsonResult ledJson_ = LedJsonResult::Missing;
  MouseConfig config_;
  device::DeviceFeature feature_;
  LedModes modes_;
  KeyNameTable names_;
  bool namesLoaded_ = false;
  macro::MacroLibrary library_;
  macro::MacroList shortcuts_, custom_, guns_;
  ComboMacros combos_;
  std::unique_ptr<KeyAssigner> assigner_;
  bool busy_ = false;
  bool dirty_ = false;
  bool saveFailed_ = false;
  std::atomic<bool> settleFailed_{false};  // set on the apply thread
  // Last: it finishes its queue while the rest of the page still exists.
  platform::FileWriter writer_;
};

}  // namespace pelmora::profile
