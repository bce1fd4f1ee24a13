#pragma once
// The two event editors of the macro page: CPopMacroSetWnd ("MacroMotifyWnd":
// mouse button, XY move or key) and PopMacroSetDelayWnd (a delay). Both are
// modal to the program; they send the result to their owner as message
// 2027 (wParam the mode, payload the macro::EditorEvent) or 2035 when
// cancelled, and delete themselves when closed.

#include <optional>

#include "app/language.h"
#include "macro/event_editor.h"
#include "ui/window.h"

namespace pelmora::app {

// Texts of the macro pop-ups ([MacroPopUI]) for every control with a text id.
void SetPopupTexts(ui::Window& window, const LanguageFile& language);

class MacroEditorBase : public ui::Window {
 public:
  MacroEditorBase(int mode, const macro::EditorEvent& event, const LanguageFile& language);
  void InitWindow() override;
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;

  macro::EventEditor& editor() { return editor_; }
  int mode() const { return mode_; }
  // Sends 2027 with the built event and closes.
  void Apply();
  void Cancel();

 protected:
  // Shows the editor's state in the controls.
  virtual void Show();
  virtual bool Capturing() const { return false; }
  void ClampEdit(const std::string& name, int max);

  int mode_;
  macro::EventEditor editor_;
  const LanguageFile& language_;
  bool done_ = false;
};

class CPopMacroSetWnd : public MacroEditorBase {
 public:
  static constexpr const char* kTitle = "MacroMotifyWnd";
  using MacroEditorBase::MacroEditorBase;
  std::string GetWindowClassName() const override { return "PopMacroSetWnd"; }
  std::string GetSkinFile() override { return "popmacroset.xml"; }
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;
  bool capturing() const { return capturing_; }

 protected:
  void Show() override;
  bool Capturing() const override { return capturing_; }

 private:
  void StopCapture();
  bool capturing_ = false;
};

class PopMacroSetDelayWnd : public MacroEditorBase {
 public:
  static constexpr const char* kTitle = "MacroMotifyDelayWnd";
  using MacroEditorBase::MacroEditorBase;
  std::string GetWindowClassName() const override { return "PopMacroSetDelayWnd"; }
  std::string GetSkinFile() override { return "popmacrosetdelay.xml"; }
};

// Opens the editor that fits the event (the delay editor for code 253),
// modal over owner. Null when its skin cannot be loaded.
MacroEditorBase* OpenMacroEditor(ui::Window& owner, int mode, const macro::EditorEvent& event,
                                 const LanguageFile& language);

}  // namespace pelmora::app
