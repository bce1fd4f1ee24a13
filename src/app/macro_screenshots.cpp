/*
 * Builds still pictures of the macro page for the screenshot option. It switches the main window
 * to the macro tab and selects the first macro of the library. Then, depending on the requested
 * name, it renders one of three things: the page itself, the page after a timing test or during a
 * recording, or a pop-up (the password window or an event editor) drawn centred over a dimmed copy
 * of the page. Qt events are pumped between steps so that posted messages and layouts run before
 * anything is rendered. Pop-ups are cancelled and recording is stopped once their picture is
 * taken.
 */
#include "app/macro_screenshots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>

#include "app/macro_editors.h"
#include "app/macro_ui.h"
#include "app/main_wnd.h"
#include "app/pwd_wnd.h"
#include "ui/control.h"
#include "ui/screenshot.h"
#include "ui/tree_view.h"

namespace pelmora::app {

namespace {

// Five passes of the event loop let posted messages, and the work those messages post in turn, run
// before a picture is taken.
void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The pop-up drawn over the main window, as a desktop shows it.
QImage Over(const QImage& main, QWidget* popup, double scale) {
  // The copy is drawn on, so the caller's picture stays unchanged. A translucent black fill dims
  // it before the pop-up is centred using integer halves.
  QImage shot = main;
  QImage top = ui::RenderWidget(popup, scale);
  QPainter p(&shot);
  p.fillRect(shot.rect(), QColor(0, 0, 0, 110));
  p.drawImage((shot.width() - top.width()) / 2, (shot.height() - top.height()) / 2, top);
  return shot;
}

}  // namespace

// rfind at position 0 only tests the prefix, so "macro", "macro-xy" and any other name starting
// with "macro" match.
bool IsMacroScreenshot(const std::string& what) { return what.rfind("macro", 0) == 0; }

std::optional<QImage> MacroScreenshot(CQ630MainWnd& wnd, const std::string& what, double scale) {
  MacroUI* page = wnd.MacroPage();
  ui::Control* tab = wnd.FindControl("btn_Mac");
  // Without the page or its tab there is nothing to render.
  if (!page || !tab) return std::nullopt;
  tab->Click();
  // The first macro of the library, opened as a click on its node would.
  auto* tree = wnd.Find<ui::TreeView>("tre_Macro_GroupDisplay");
  // Node(0, 0) is null on an empty library; the page then stays with no macro open.
  if (ui::TreeNode* node = page->Node(0, 0); tree && node)
    tree->SelectItem(tree->GetItemIndex(node));
  Settle();
  if (what == "macro") return ui::RenderWidget(&wnd, scale);
  if (what == "macro-timing") {
    wnd.FindControl("btn_Macro_TestPlay")->Click();
    // The test plays the macro's own delays: a short macro is done in well
    // under a second.
    QElapsedTimer waited;
    waited.start();
    while (page->timingRunning() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Settle();
    return ui::RenderWidget(&wnd, scale);
  }
  if (what == "macro-record") {
    wnd.FindControl("btn_Macro_Record")->Click();
    // W, A held together, then released: X11 key codes (evdev + 8).
    const std::pair<QEvent::Type, uint32_t> keys[] = {{QEvent::KeyPress, 25},   {QEvent::KeyPress, 38},
                                                      {QEvent::KeyRelease, 38}, {QEvent::KeyPress, 65},
                                                      {QEvent::KeyRelease, 65}, {QEvent::KeyRelease, 25}};
    for (auto [type, code] : keys) {
      QKeyEvent e(type, 0, Qt::NoModifier, code, 0, 0);
      QCoreApplication::sendEvent(&wnd, &e);
      Settle();
    }
    QImage shot = ui::RenderWidget(&wnd, scale);
    // The picture is taken while recording so its state shows. Stopping with an empty key shows no
    // notice.
    page->StopRecording({});
    return shot;
  }
  // Rendered before any pop-up exists, so each pop-up is composited over the bare page.
  QImage main = ui::RenderWidget(&wnd, scale);
  if (what == "macro-pwd") {
    // The check never accepts, since nothing is typed here; the tip label is made visible so it
    // appears in the picture.
    PassWordWnd pwd(false, [](const std::string&) { return false; }, wnd.Language());
    if (!pwd.Create(&wnd, PassWordWnd::kTitle, ui::Window::kToolWindow)) return std::nullopt;
    if (ui::Control* tip = pwd.FindControl("label_tip")) tip->SetVisible(true);
    return Over(main, &pwd, scale);
  }
  // Any other name, "macro-edit" included, keeps this key event in edit mode.
  macro::EditorEvent event{4, "A", macro::kStatePress, 35};
  int mode = macro::kEditMode;
  if (what == "macro-xy") event = {macro::kCodeXY, "[→]:120,[↑]:40", 6, 10};
  if (what == "macro-delay") {
    event = {macro::kCodeDelay, "[Delay]", 0, 250};
    mode = macro::kInsertAfter;
  }
  MacroEditorBase* editor = OpenMacroEditor(wnd, mode, event, wnd.Language());
  if (!editor) return std::nullopt;
  Settle();
  QImage shot = Over(main, editor, scale);
  // Cancel closes the editor, which deletes itself, so the pointer is not used after this.
  editor->Cancel();
  return shot;
}

}  // namespace pelmora::app
