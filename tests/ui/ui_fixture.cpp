#include "ui_fixture.h"

#include <QTest>
#include <filesystem>
#include <fstream>

namespace pelmora::testing {

ui::Application& App() {
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  static ui::Application* app = new ui::Application(argc, argv);
  return *app;
}

void RecordingWindow::Notify(const ui::Notify& msg) {
  std::string note = msg.type + ":" + msg.senderName;
  if (msg.wParam || msg.lParam) note += ":" + std::to_string(msg.wParam) + ":" + std::to_string(msg.lParam);
  notes.push_back(note);
  if (onNotify) onNotify(msg);
}

intptr_t RecordingWindow::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  messages.push_back(msg);
  if (msg.id == ui::WM_DESTROY) events.push_back("destroy");
  if (onMessage) return onMessage(msg, handled);
  handled = false;
  return 0;
}

std::optional<std::string> RecordingWindow::QueryControlText(const std::string& id, const std::string&) {
  auto it = texts.find(id);
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> RecordingWindow::NotesOf(const std::string& type) const {
  std::vector<std::string> out;
  for (const auto& n : notes) {
    if (n.rfind(type + ":", 0) == 0) out.push_back(n);
  }
  return out;
}

std::vector<ui::Message> RecordingWindow::MessagesOf(uint32_t id) const {
  std::vector<ui::Message> out;
  for (const auto& m : messages) {
    if (m.id == id) out.push_back(m);
  }
  return out;
}

void UiTest::SetUp() {
  App();
  std::filesystem::create_directories(dir_ / "skin");
  ui::SetResourcePath(dir_.path());
  ui::ImageCache::Instance().Clear();
  ui::SetTextSource(nullptr);
}

void UiTest::TearDown() {
  for (auto* w : windows_) delete w;
  windows_.clear();
  Pump();
}

void UiTest::Write(const std::string& rel, const std::string& text) {
  std::filesystem::path p = dir_ / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

void UiTest::WritePng(const std::string& rel, int w, int h, const std::function<QColor(int, int)>& colour) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.setPixelColor(x, y, colour(x, y));
  }
  std::filesystem::path p = dir_ / rel;
  std::filesystem::create_directories(p.parent_path());
  ASSERT_TRUE(img.save(QString::fromStdString(p.string())));
}

RecordingWindow* UiTest::Open(const std::string& skinText, const std::string& file) {
  Write("skin/" + file, skinText);
  auto* w = new RecordingWindow(file);
  windows_.push_back(w);
  EXPECT_TRUE(w->Create(nullptr, "test")) << w->LoadError();
  w->ShowWindow(true);
  Pump();
  return w;
}

void UiTest::Pump(int ms) {
  QCoreApplication::processEvents();
  if (ms > 0) QTest::qWait(ms);
  QCoreApplication::processEvents();
}

QColor PixelOf(QWidget* w, int x, int y) {
  QImage img = w->grab().toImage();
  return img.pixelColor(x, y);
}

}  // namespace pelmora::testing
