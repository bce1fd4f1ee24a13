// Windows: messages from other threads, modal results, timers, input and
// window events as messages, menus, the tray icon, text lookup.

#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "ui_fixture.h"

namespace pelmora::testing {
namespace {

constexpr uint32_t kWorkerMessage = 2031;
const char* kSimple = R"(<Window size="200,100" caption="0,0,0,20"><VerticalLayout name="root">
    <Label name="lab_caption" height="20"/>
    <HorizontalLayout><Button name="confirm_btn"/><Button name="cancel_btn"/></HorizontalLayout>
  </VerticalLayout></Window>)";

class WindowTest : public UiTest {};

TEST_F(WindowTest, PostFromWorkerArrivesOnUiThreadInOrder) {
  RecordingWindow* w = Open(kSimple);
  std::vector<std::pair<uintptr_t, std::thread::id>> seen;
  w->onMessage = [&](const ui::Message& m, bool& handled) -> intptr_t {
    if (m.id == kWorkerMessage) seen.emplace_back(m.wParam, std::this_thread::get_id());
    handled = m.id == kWorkerMessage;
    return 0;
  };
  auto handle = w->Handle();
  std::thread worker([handle] {
    for (uintptr_t i = 0; i < 100; ++i) EXPECT_TRUE(handle->Post({kWorkerMessage, i, 0, {}}));
  });
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 100; }, 5000));
  for (uintptr_t i = 0; i < 100; ++i) {
    EXPECT_EQ(seen[i].first, i);
    EXPECT_EQ(seen[i].second, std::this_thread::get_id());
  }
}

TEST_F(WindowTest, SendBlocksTheWorkerUntilHandled) {
  RecordingWindow* w = Open(kSimple);
  std::atomic<bool> handledOnUi{false};
  w->onMessage = [&](const ui::Message& m, bool& handled) -> intptr_t {
    if (m.id != 2040) return 0;
    handled = true;
    handledOnUi = true;
    return static_cast<intptr_t>(m.wParam * 2);
  };
  std::atomic<bool> returned{false};
  intptr_t result = 0;
  bool sawHandled = false;
  bool delivered = false;
  auto handle = w->Handle();
  std::thread worker([&] {
    result = handle->Send({2040, 21, 0, {}}, &delivered);
    sawHandled = handledOnUi;
    returned = true;
  });
  // The worker cannot return before the UI thread runs the handler.
  ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
  worker.join();
  EXPECT_TRUE(sawHandled);
  EXPECT_TRUE(delivered);
  EXPECT_EQ(result, 42);
  // On the UI thread Send handles at once instead of waiting on itself.
  EXPECT_EQ(w->SendMessage({2040, 5, 0, {}}), 10);
}

TEST_F(WindowTest, MessagesToAWindowThatIsGoneDoNotHang) {
  auto* w = Open(kSimple);
  auto handle = w->Handle();
  std::atomic<bool> sending{false};
  bool delivered = true;
  intptr_t result = -1;
  std::thread worker([&] {
    sending = true;
    result = handle->Send({2040, 1, 0, {}}, &delivered);
  });
  while (!sending) std::this_thread::yield();
  // Give the worker time to queue, then delete the window without running
  // the queue: the pending Send must come back.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  windows_.clear();
  delete w;
  worker.join();
  Pump();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(handle->IsAlive());
  EXPECT_FALSE(handle->Post({2031, 0, 0, {}}));
  bool d2 = true;
  EXPECT_EQ(handle->Send({2031, 0, 0, {}}, &d2), 0);
  EXPECT_FALSE(d2);
}

TEST_F(WindowTest, ShowModalReturnsTheCloseCode) {
  Write("skin/msg.xml", kSimple);
  RecordingWindow w("msg.xml");
  ASSERT_TRUE(w.Create(nullptr, "msgwnd"));
  w.onNotify = [&](const ui::Notify& n) {
    if (n.Is("click") && n.senderName == "confirm_btn") w.Close(1);
    if (n.Is("click") && n.senderName == "cancel_btn") w.Close(7);
  };
  // WM_CLOSE handled: the window stays.
  bool refuseClose = true;
  w.onMessage = [&](const ui::Message& m, bool& handled) -> intptr_t {
    handled = m.id == ui::WM_CLOSE && refuseClose;
    return 0;
  };
  std::function<void(const ui::Notify&)> buttons = w.onNotify;
  w.onNotify = [&](const ui::Notify& n) {
    buttons(n);
    if (!n.Is("windowinit")) return;
    // Once the modal window is up: a refused close, then the cancel button.
    QTimer::singleShot(0, [&] {
      w.Close(3);
      EXPECT_FALSE(w.IsDestroyed());
      refuseClose = false;
      QTest::mouseClick(w.FindControl("cancel_btn"), Qt::LeftButton);
    });
  };
  EXPECT_EQ(w.ShowModal(), 7);
  EXPECT_TRUE(w.IsDestroyed());
  EXPECT_FALSE(w.isVisible());
  // Destroy order: WM_DESTROY, then the final call; "windowinit" came first.
  EXPECT_EQ(w.events, (std::vector<std::string>{"destroy", "final"}));
  EXPECT_EQ(w.NotesOf("windowinit").size(), 1u);
  EXPECT_EQ(w.ShowModal(), -1) << "a destroyed window cannot be shown again";
}

TEST_F(WindowTest, DesktopCloseGoesThroughWmClose) {
  RecordingWindow* w = Open(kSimple);
  w->close();  // as the window manager would
  EXPECT_EQ(w->MessagesOf(ui::WM_CLOSE).size(), 1u);
  EXPECT_TRUE(w->IsDestroyed());
  EXPECT_EQ(ui::Window::FindWindowByTitle("test"), nullptr);
}

TEST_F(WindowTest, TimersDeliverWmTimerUntilKilled) {
  RecordingWindow* w = Open(kSimple);
  w->SetTimer(1, 5);
  w->SetTimer(2, 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->MessagesOf(ui::WM_TIMER).size() >= 6; }, 5000));
  w->KillTimer(1);
  w->KillTimer(2);
  EXPECT_FALSE(w->HasTimer(1));
  size_t count = w->MessagesOf(ui::WM_TIMER).size();
  bool sawOne = false, sawTwo = false;
  for (const auto& m : w->MessagesOf(ui::WM_TIMER)) {
    sawOne |= m.wParam == 1;
    sawTwo |= m.wParam == 2;
  }
  EXPECT_TRUE(sawOne && sawTwo);
  QTest::qWait(30);
  EXPECT_EQ(w->MessagesOf(ui::WM_TIMER).size(), count);
  EXPECT_FALSE(w->KillTimer(1));
}

TEST_F(WindowTest, InputArrivesAsMessagesBeforeControls) {
  RecordingWindow* w = Open(kSimple);
  auto* confirm = w->FindControl("confirm_btn");
  // Enter on a focused button presses it unless the window handles the key.
  bool eatEnter = true;
  w->onMessage = [&](const ui::Message& m, bool& handled) -> intptr_t {
    handled = eatEnter && m.id == ui::WM_KEYDOWN && (m.wParam == ui::VK_RETURN || m.wParam == ui::VK_SPACE);
    return 0;
  };
  confirm->setFocus();
  w->notes.clear();
  QTest::keyClick(confirm, Qt::Key_Return);
  QTest::keyClick(confirm, Qt::Key_Space);
  EXPECT_TRUE(w->NotesOf("click").empty());
  auto downs = w->MessagesOf(ui::WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].wParam, ui::VK_RETURN);
  EXPECT_EQ(w->MessagesOf(ui::WM_KEYUP).size(), 2u);
  EXPECT_EQ(std::any_cast<ui::KeyInfo>(downs[1].payload).qtKey, Qt::Key_Space);
  eatEnter = false;
  QTest::keyClick(confirm, Qt::Key_Return);
  EXPECT_EQ(w->NotesOf("click"), std::vector<std::string>{"click:confirm_btn"});
  // Alt turns key messages into their system forms.
  QTest::keyClick(confirm, Qt::Key_P, Qt::AltModifier);
  EXPECT_EQ(w->MessagesOf(ui::WM_SYSKEYDOWN).back().wParam, static_cast<uintptr_t>('P'));

  // Mouse messages carry window client coordinates.
  w->messages.clear();
  QPoint inButton(4, 3);
  QTest::mouseClick(confirm, Qt::RightButton, {}, inButton);
  QPoint client = confirm->mapTo(w, inButton);
  auto ups = w->MessagesOf(ui::WM_RBUTTONUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ui::LowWord(ups[0].lParam), client.x());
  EXPECT_EQ(ui::HighWord(ups[0].lParam), client.y());
  EXPECT_EQ(w->MessagesOf(ui::WM_RBUTTONDOWN).size(), 1u);
  // A swallowed left press never reaches the button.
  w->onMessage = [&](const ui::Message& m, bool& handled) -> intptr_t {
    handled = m.id == ui::WM_LBUTTONDOWN || m.id == ui::WM_LBUTTONUP;
    return 0;
  };
  w->notes.clear();
  QTest::mouseClick(confirm, Qt::LeftButton);
  EXPECT_TRUE(w->NotesOf("click").empty());
}

TEST_F(WindowTest, MoveAndSystemCommands) {
  RecordingWindow* w = Open(kSimple);
  w->move(120, 80);
  Pump();
  auto moves = w->MessagesOf(ui::WM_MOVE);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(ui::LowWord(moves.back().lParam), 120);
  EXPECT_EQ(ui::HighWord(moves.back().lParam), 80);
  w->SendMessage({ui::WM_SYSCOMMAND, ui::SC_MINIMIZE, 0, {}});
  EXPECT_TRUE(w->isMinimized());
  // A posted WM_CLOSE closes like Close(0).
  w->PostMessage({ui::WM_CLOSE, 0, 0, {}});
  Pump();
  EXPECT_TRUE(w->IsDestroyed());
}

TEST_F(WindowTest, MenusAndTrayIconPostTheirMessages) {
  Write("skin/tray_menu.xml", R"(<Menu><MenuElement name="show" text="Show" textid="tray_show"/>
      <MenuElement separator="true"/><MenuElement name="settings" text="Settings"/>
      <MenuElement name="exit" text="Exit"/></Menu>)");
  RecordingWindow* w = Open(kSimple);
  w->texts["tray_show"] = "Open window";
  ui::SetTextSource(w);
  ui::Menu* menu = ui::Menu::Create(w, "tray_menu.xml");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->ItemNames(), (std::vector<std::string>{"show", "settings", "exit"}));
  EXPECT_EQ(menu->Widget()->actions().at(0)->text(), "Open window");
  menu->SetItemEnabled(2, false);  // index counts the separator
  menu->Popup(QPoint(10, 10));
  EXPECT_FALSE(menu->Choose("settings"));
  EXPECT_TRUE(menu->Choose("exit"));
  Pump();
  auto commands = w->MessagesOf(ui::kMenuCommand);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].id, 1027u);
  EXPECT_EQ(commands[0].Text(), "exit");
  EXPECT_EQ(ui::Menu::Create(w, "missing_menu.xml"), nullptr);

  WritePng("tray.png", 16, 16, [](int, int) { return QColor(255, 0, 0); });
  ui::TrayIcon tray;
  EXPECT_FALSE(tray.Create(w, ui::kTrayMessage, "Pelmora", "no_icon.png"));
  ASSERT_TRUE(tray.Create(w, ui::kTrayMessage, "Pelmora", "tray.png"));
  tray.Activate(QSystemTrayIcon::Context);
  tray.Activate(QSystemTrayIcon::DoubleClick);
  Pump();
  auto tray_msgs = w->MessagesOf(1025);
  ASSERT_EQ(tray_msgs.size(), 2u);
  EXPECT_EQ(tray_msgs[0].lParam, 517);
  EXPECT_EQ(tray_msgs[1].lParam, 515);
  tray.Delete();
  EXPECT_FALSE(tray.IsCreated());
}

TEST_F(WindowTest, TextIdsAskTheTextSource) {
  Write("skin/texts.xml", R"(<Window size="100,60"><VerticalLayout name="root">
      <Label name="lab_a" text="skin a" textid="id_a"/><Button name="btn_b" text="skin b" textid="id_b"/>
      <Label name="lab_plain" text="plain"/></VerticalLayout></Window>)");
  RecordingWindow source(kSimple);
  source.texts = {{"id_a", "English A"}};
  ui::SetTextSource(&source);
  RecordingWindow w("texts.xml");
  ASSERT_TRUE(w.Create(nullptr, "texts"));
  EXPECT_EQ(w.FindControl("lab_a")->GetText(), "English A");
  EXPECT_EQ(w.FindControl("btn_b")->GetText(), "skin b") << "no text: the skin's stays";
  source.texts = {{"id_a", "中文 A"}, {"id_b", "中文 B"}};
  ui::ReloadText();
  EXPECT_EQ(w.FindControl("lab_a")->GetText(), "中文 A");
  EXPECT_EQ(w.FindControl("btn_b")->GetText(), "中文 B");
  EXPECT_EQ(w.FindControl("lab_plain")->GetText(), "plain");
  ui::SetTextSource(nullptr);
}

}  // namespace
}  // namespace pelmora::testing
