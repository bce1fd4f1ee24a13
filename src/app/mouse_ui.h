#pragma once
// The mouse page's window side: shows the state of profile::MousePage in the
// main window's page 0, turns the page's notifications into its edit calls,
// applies the model's layout files, and runs Apply with the progress window.

#include <QColor>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "net/link_host.h"
#include "profile/mouse_page.h"
#include "ui/notify.h"

namespace pelmora::profile {
class SoundWave;
}
namespace pelmora::ui {
class Window;
class Control;
}  // namespace pelmora::ui

namespace pelmora::app {

class PopMouseKey;

class MouseUI {
 public:
  // Text of a language id, or the fallback when the language lacks it.
  using TextFn = std::function<std::string(const std::string& id, const std::string& fallback)>;

  MouseUI(ui::Window& wnd, TextFn text);
  ~MouseUI();

  profile::MousePage& page() { return page_; }
  void SetSoundWave(profile::SoundWave* wave) { sound_ = wave; }
  // Called after an apply wrote the mouse (its files are saved by then).
  void SetOnWritten(std::function<void()> written) { written_ = std::move(written); }
  // Hands the page's DPI and lighting to the sound worker (2062).
  void CopyLightingToSoundWave() { UpdateSoundLighting(); }

  // A mouse became the selected device (ClickDevice). A new folder applies
  // the model's layout files; the page is loaded from the folder.
  void SetDevice(const profile::MousePage::Device& device);
  // Loads the page again from the selected mouse's folder and shows it.
  void Reload();
  // Shows the model again (after a language change, a device report).
  void Refresh();

  // Names of the controls of the page: notifications from them are the page's.
  bool IsPageControl(const std::string& name) const { return controls_.count(name) != 0; }
  void RebuildControlNames();
  void OnNotify(const ui::Notify& msg);

  // btn_Mouse_Apply (fix: the "btn_fix" write, which keeps the stamp check
  // for an unchanged profile like any other).
  void Apply(bool fix = false);
  bool ApplyRunning() const { return page_.busy(); }

  // Reports of the mouse (2031, 2032, 2040). `button` is the button that
  // made the change; true when the change was recorded in the profile
  // (only then the DPI notice is shown).
  bool OnDeviceDpiLevel(int level, int button);
  bool OnDeviceProfile(int profile, int button);
  // 2057: a DPI key the program carries out; the new level or -1.
  int OnProgramDpiKey(int code);
  // A lighting key of device key slot `slot`: advances the mode only when
  // the key is set to "LED Mode" (21).
  void OnLedKey(int slot);

  // The service link stored new lighting for the mouse in `folder`: the
  // page shows it (the profile file and the mouse hold it already).
  void OnLinkLighting(const std::string& folder, const io::src::LightingState& lighting);

  // 2028: the key pop-up assigned (or cancelled).
  void OnPopSetValue();
  // 2025: the colour picker's colour for the button that opened it.
  void OnPopColorOk(const std::string& opener, uint32_t colour);
  // The key pop-up while it is open, else null.
  PopMouseKey* KeyPopup() const { return keyPopup_; }

  // An item of "mouse_exmenu.xml": "Import", "Export" or "Reset".
  void OnMenuItem(const std::string& item);

  // A text of the page was asked while another page was in front and kept
  // its old wording; the main window reloads the texts when it is clicked
  // with the page shown.
  bool TextsPending() const { return textsPending_; }
  void SetTextsPending(bool pending) { textsPending_ = pending; }

  // Edits not yet written: asks whether to drop them. True to go on.
  bool ConfirmDiscard();

  // What the last apply told the user ("" before any), and its outcome.
  const std::string& LastApplyText() const { return lastApplyText_; }
  const device::ApplyOutcome& LastOutcome() const { return lastOutcome_; }

 private:
  void ApplyLayoutFiles();
  void Fill();
  void FillKeys();
  void FillDpi();
  void FillLighting();
  void FillMouseBk();
  // A lighting colour slot's button shows its colour.
  void ShowSlotColour(ui::Control* button, uint32_t colour);
  void FillSound();
  void RefreshChanged();
  void ShowMessage(const std::string& textId, const std::string& fallback);
  void OnClick(const std::string& name, ui::Control* sender);
  void OnSelectChanged(const std::string& name, ui::Control* sender);
  void OnValueChanged(const std::string& name, int value);
  // compact: the key selection window of the picture's hot spots.
  void OpenKeyPopup(int button, bool compact);
  void OpenColourPicker(const std::string& opener);
  void OpenMoreMenu();
  void OpenSystemMouseSettings();
  void SelectMousePageTab(int index);
  void UpdateSoundLighting();
  // The sound worker as the stored state wants it: running in the sound tab
  // when switched on, else stopped.
  void SyncSoundWorker();
  bool StartSound();
  void StopSound();
  bool SoundRunning() const { return sound_ && sound_->Running(); }
  void OnSoundTab();
  void OnSoundSwitch(bool on, ui::Control* sender);

  ui::Window& wnd_;
  TextFn text_;
  profile::MousePage page_;
  profile::SoundWave* sound_ = nullptr;
  std::function<void()> written_;
  std::set<std::string> controls_;
  std::string layoutFolder_;
  std::string lastApplyText_;
  device::ApplyOutcome lastOutcome_;
  std::string colourOpener_;
  std::optional<QColor> slotTextColour_;  // the skin's, for mice whose LED type does not colour the text
  PopMouseKey* keyPopup_ = nullptr;
  bool filling_ = false;
  bool textsPending_ = false;
};

}  // namespace pelmora::app
