#pragma once
// Shared pieces of the skin layer tests: one application per process, a
// temporary resource folder, and a window that records what reaches it.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/ui.h"

namespace pelmora::testing {

ui::Application& App();

class RecordingWindow : public ui::Window {
 public:
  explicit RecordingWindow(std::string skin) : skin_(std::move(skin)) {}
  std::string GetWindowClassName() const override { return "RecordingWnd"; }
  std::string GetSkinFile() override { return skin_; }
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;
  void OnFinalMessage() override { events.push_back("final"); }
  std::optional<std::string> QueryControlText(const std::string& id, const std::string& cls) override;

  // Recorded notifications as "type:sender[:wParam:lParam]" and message ids.
  std::vector<std::string> notes;
  std::vector<ui::Message> messages;
  std::vector<std::string> events;
  std::map<std::string, std::string> texts;  // text source answers
  std::function<void(const ui::Notify&)> onNotify;
  std::function<intptr_t(const ui::Message&, bool&)> onMessage;

  // Notes of one type only.
  std::vector<std::string> NotesOf(const std::string& type) const;
  std::vector<ui::Message> MessagesOf(uint32_t id) const;

 private:
  std::string skin_;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file below the resource folder.
  void Write(const std::string& rel, const std::string& text);
  // A PNG of w x h filled by colour(x, y).
  void WritePng(const std::string& rel, int w, int h, const std::function<QColor(int, int)>& colour);
  // A window of skin text (saved as skin/<file>), created and shown.
  RecordingWindow* Open(const std::string& skinText, const std::string& file = "test.xml");
  static void Pump(int ms = 0);

  TempDir dir_;
  std::vector<RecordingWindow*> windows_;
};

// Colour of a widget's pixel as drawn.
QColor PixelOf(QWidget* w, int x, int y);

}  // namespace pelmora::testing
