#pragma once
// The macro page inside the main window ("MacroUI"): shows what the page
// controller (macro/macro_page.h) holds in the skin's controls and hands the
// user's actions to it. The main window routes the page's notifications,
// menu commands, editor results and, while recording, every key here.

#include <QPoint>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/language.h"
#include "app/pwd_wnd.h"
#include "macro/macro_page.h"
#include "macro/timing_check.h"
#include "platform/key_capture.h"
#include "ui/message.h"
#include "ui/messages.h"
#include "ui/notify.h"

namespace pelmora::ui {
class Window;
class Control;
class TreeNode;
class TreeView;
class List;
class Edit;
}  // namespace pelmora::ui

namespace pelmora::app {

// Private messages of the macro page's pop-ups (decimal, as the main window
// numbers them).
inline constexpr uint32_t kMsgMacroApply = 2027;   // wParam mode, payload macro::EditorEvent
inline constexpr uint32_t kMsgMacroTab = 2029;     // Tab while recording
inline constexpr uint32_t kMsgMacroCancel = 2035;  // an editor was cancelled
inline constexpr uint32_t kMsgMacroReload = 2047;  // the mouse page saved the library
// From the page's own workers.
inline constexpr uint32_t kMsgMacroSaveFailed = ui::WM_USER + 130;  // a background write of the library failed
inline constexpr uint32_t kMsgMacroTimingDone = ui::WM_USER + 131;  // payload macro::TimingReport
inline constexpr uint32_t kMsgMacroCapturedKey = ui::WM_USER + 132;  // payload platform::KeyEvent

class MacroUI : public macro::PageHost {
 public:
  // How a box is shown: key of the text, whether it asks (OK / Cancel).
  // Returns 1 for OK. Tests answer boxes through it.
  using BoxFn = std::function<int(const std::string& key, const std::string& text, bool confirm)>;
  // A file dialog: open (true) or save; returns the path, or empty when
  // cancelled, and the index of the filter chosen.
  using FileDialogFn = std::function<std::string(bool open, const std::vector<std::string>& filters, int& filter)>;
  // The password window: empty optional when cancelled. `check` tries a
  // password and says whether it fits (the window stays open otherwise).
  using PasswordFn = std::function<std::optional<std::string>(bool encrypt, const PassWordWnd::Check& check)>;

  MacroUI(ui::Window& window, const LanguageFile& language, const std::string& dataRoot = ".");
  ~MacroUI() override;

  // Page creation: controls, texts, library, tree, settings, layout file.
  void Init();
  // Texts after a language change; the held keys of a recording stay.
  void LanguageChanged();
  // UI language index: the code page of older encrypted files' passwords
  // and the key conversion of ".dat" files.
  void SetLanguageIndex(int index) { languageIndex_ = index; }

  // Notifications of the main window's skin while the page is shown.
  void Notify(const ui::Notify& msg);
  // A context menu item ("MyMenuClick").
  void MenuCommand(const std::string& item);
  // Messages 2027 / 2035 from the event editors.
  void EditorResult(int mode, const macro::EditorEvent& event);
  void EditorCancelled();
  // Message 2047.
  void Reload();
  // The page is left or the program ends: pending entries are committed.
  void Leave();
  // Message kMsgMacroSaveFailed: the page shows the library as the file
  // holds it again and says so.
  void SaveFailed();
  // Message kMsgMacroTimingDone.
  void TimingDone(const macro::TimingReport& report);
  bool timingRunning() const { return timing_.joinable(); }

  // --- recording ----------------------------------------------------------
  bool recording() const { return page_.recording(); }
  // Every key message while recording; true when it was taken (always, so
  // no control sees a key while recording).
  bool RecordingKey(const ui::Message& msg);
  // Message kMsgMacroCapturedKey: a key of the keyboards under /dev/input.
  void CapturedKey(const platform::KeyEvent& key);
  // Whether this recording holds the keyboards under /dev/input.
  bool capturingKeyboards() const { return capture_ != nullptr; }
  // Stops with a notice (focus lost, device gone, window hidden).
  void StopRecording(const std::string& noticeKey);
  // A click while recording: true when it must be swallowed.
  bool SwallowClick(const QPoint& point, bool release);
  // Right click on the tree's empty space.
  void TreeRightClick(const QPoint& point);
  // Alt+P is paused while recording.
  void SetHotKeyPause(std::function<void(bool)> pause) { pauseHotKey_ = std::move(pause); }
  // Watchdog: a recording without keys for this long stops.
  void OnTimer(unsigned id);
  static constexpr unsigned kWatchdogTimer = 0x4D41;
  static constexpr unsigned kWatchdogMs = 60000;
  // While the keyboards under /dev/input are held, the page tells the
  // capture it still answers; after kCaptureWatchdogMs of silence the
  // capture gives them back by itself.
  static constexpr unsigned kCaptureAliveTimer = 0x4D42;
  static constexpr unsigned kCaptureAliveMs = 500;
  static constexpr std::chrono::milliseconds kCaptureWatchdog{3000};

  // --- for the program's tests --------------------------------------------
  macro::MacroPage& page() { return page_; }
  macro::MacroLibrary& library() { return library_; }
  void SetBoxHandler(BoxFn fn) { box_ = std::move(fn); }
  void SetFileDialog(FileDialogFn fn) { fileDialog_ = std::move(fn); }
  void SetPasswordDialog(PasswordFn fn) { password_ = std::move(fn); }
  int SelectedRow() const;
  // The tree node of a group or macro (macro -1: the group).
  ui::TreeNode* Node(int group, int macro) const;
  std::string Text(const std::string& key) const;

  // macro::PageHost
  void Message(const std::string& key) override;
  bool Confirm(const std::string& key) override;

 private:
  struct NodeRef {
    std::string groupGuid;
    std::string macroGuid;  // empty for a group
  };

  void BuildTree();
  void SelectNodeOfPage();
  void ShowMacro();
  void ShowRows(int select);
  void FillRow(ui::Control* row, const macro::PageRow& r);
  void ShowCycle();
  void ShowBindings();
  void ShowRandomDelay();
  void CommitRandomDelay();
  void CommitRepeat();
  void OnTreeSelect(int index);
  void OnTreeRightClick(ui::TreeNode* node, const QPoint& globalPos);
  void StartRename(ui::TreeNode* node);
  void CommitRename();
  void CancelRename();
  void OpenInsertMenu();
  void OpenEditor(int mode, int row, const macro::EditorEvent& event);
  void ToggleRecording();
  void ToggleTimingTest();
  void EndTimingTest();
  void StartRecording();
  void ShowRecording(bool on);
  void GrabKeyboard(bool on);
  void ShowCaptureOption();
  bool StartCapture();
  void EndRecordingInput();
  void RecordScan(uint32_t scan, bool down, uint32_t timeOfDayMs);
  void Import(bool encrypted);
  void Export(bool encrypted);
  std::string AskFile(bool open, const std::vector<std::string>& filters, int& filter);
  std::optional<std::string> AskPassword(bool encrypt, const PassWordWnd::Check& check);
  ui::Control* Find(const char* name) const;
  // Index of the row a control lies in, or -1.
  int RowOf(ui::Control* control) const;
  std::string TextOrKey(const std::string& key) const;

  ui::Window& window_;
  const LanguageFile& language_;
  macro::MacroLibrary library_;
  macro::MacroPage page_;
  ui::TreeView* tree_ = nullptr;
  ui::List* list_ = nullptr;
  ui::Edit* renameEdit_ = nullptr;
  std::map<const ui::TreeNode*, NodeRef> nodes_;
  bool rebuilding_ = false;
  // The node a context menu or an in-place rename was opened on.
  NodeRef menuNode_;
  bool menuNodeSet_ = false;
  NodeRef renameNode_;
  bool renaming_ = false;
  int editorRow_ = -1;
  BoxFn box_;
  FileDialogFn fileDialog_;
  PasswordFn password_;
  std::function<void(bool)> pauseHotKey_;
  int languageIndex_ = 0;
  bool keyboardGrabbed_ = false;  // X11 keyboard grab of a recording
  macro::KeyEventTimes keyTimes_;  // the recorded keys' times, from their events
  const std::string settingsFile_;
  // The opt-in hold of every keyboard under /dev/input during a recording.
  std::unique_ptr<platform::KeyCapture> capture_;
  macro::KeyEventTimes captureTimes_;  // the captured keys' times (the kernel's clock)
  // The timing test's worker; joined when its result has come or the page goes.
  std::thread timing_;
  std::atomic<bool> timingCancel_{false};
};

}  // namespace pelmora::app
