/*
 * Runs the life of a skinned top-level window and routes everything that happens to it as
 * messages. Create() loads the skin, then InitWindow runs. Qt events, timers and posted or sent
 * messages all go through Dispatch to HandleCustomMessage, and DefaultProc runs when that leaves a
 * message unhandled. Close() ends in Destroy(), which stops timers, invalidates the handle, wakes
 * a running ShowModal loop and calls OnFinalMessage. A static registry and a process-wide text
 * source are shared by all windows. WindowHandle lets other threads queue calls onto a window's
 * thread under a mutex that the window's destructor also takes.
 */
#include "ui/window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <future>

#include "log/log.h"
#include "ui/control.h"
#include "ui/skin_loader.h"

namespace pelmora::ui {

namespace {
// Holds live windows in creation order: the constructor appends and the destructor erases.
// ReloadText, AllWindows and FindWindowByTitle walk it.
std::vector<Window*>& Registry() {
  static std::vector<Window*> windows;
  return windows;
}

// Returned by reference so SetTextSource can assign it. A window clears it in Destroy and in its
// destructor when it is the current source.
TextSource*& CurrentTextSource() {
  static TextSource* source = nullptr;
  return source;
}
}  // namespace

// Text source ---------------------------------------------------------------

void SetTextSource(TextSource* source) { CurrentTextSource() = source; }
TextSource* GetTextSource() { return CurrentTextSource(); }

void ReloadText() {
  for (Window* w : Registry()) {
    // findChildren<Control*> would list every widget (controls carry no
    // meta-object of their own), pop-up windows owned by w included.
    for (QWidget* child : w->findChildren<QWidget*>())
      if (auto* c = dynamic_cast<Control*>(child)) c->ReloadText();
  }
}

// Handle --------------------------------------------------------------------

bool WindowHandle::Post(Message msg) {
  // The lock is held while the call is queued, and Invalidate in the window's destructor takes the
  // same lock, so w cannot be destroyed between the check and invokeMethod.
  std::lock_guard lock(mutex_);
  if (!window_) return false;
  Window* w = window_;
  // The queued call is dropped by Qt if the window is deleted first.
  return QMetaObject::invokeMethod(
      w, [w, msg = std::move(msg)] { w->Dispatch(msg); }, Qt::QueuedConnection);
}

intptr_t WindowHandle::Send(Message msg, bool* delivered) {
  // Cleared first, so every early return reports that nothing was delivered.
  if (delivered) *delivered = false;
  std::unique_lock lock(mutex_);
  if (!window_) return 0;
  Window* w = window_;
  // On the window's own thread the lock is released before Dispatch, because Dispatch may destroy
  // the window, and Invalidate would then block on this non-recursive mutex.
  if (QThread::currentThread() == w->thread()) {
    lock.unlock();
    if (delivered) *delivered = true;
    return w->Dispatch(msg);
  }
  auto promise = std::make_shared<std::promise<intptr_t>>();
  std::future<intptr_t> result = promise->get_future();
  // Only the queued call owns the promise: when Qt drops the call (the
  // window was deleted first) the promise breaks and the wait below ends.
  QMetaObject::invokeMethod(
      w, [w, promise = std::move(promise), msg = std::move(msg)] { promise->set_value(w->Dispatch(msg)); },
      Qt::QueuedConnection);
  // Released before waiting, because the UI thread needs this mutex to invalidate the handle and
  // would otherwise deadlock against this wait.
  lock.unlock();
  try {
    intptr_t r = result.get();
    if (delivered) *delivered = true;
    return r;
  } catch (const std::future_error&) {
    // The window went away before the message was handled.
    return 0;
  }
}

bool WindowHandle::IsAlive() const {
  std::lock_guard lock(mutex_);
  return window_ != nullptr;
}

void WindowHandle::Invalidate() {
  std::lock_guard lock(mutex_);
  window_ = nullptr;
}

// Window --------------------------------------------------------------------

Window::Window() : QWidget(nullptr), handle_(new WindowHandle(this)) {
  setAttribute(Qt::WA_StyledBackground, false);
  Registry().push_back(this);
}

Window::~Window() {
  // Invalidated first, so other threads stop reaching the window before its members go away.
  handle_->Invalidate();
  for (auto& [id, timer] : timers_) timer->stop();
  auto& reg = Registry();
  reg.erase(std::remove(reg.begin(), reg.end(), this), reg.end());
  if (GetTextSource() == this) SetTextSource(nullptr);
}

// Leaves messages unhandled, so Dispatch runs DefaultProc for them.
intptr_t Window::HandleCustomMessage(const Message&, bool& handled) {
  handled = false;
  return 0;
}

Control* Window::CreateControl(const std::string&) { return nullptr; }

std::optional<std::string> Window::QueryControlText(const std::string&, const std::string&) {
  return std::nullopt;
}

bool Window::Create(QWidget* parent, const std::string& title, unsigned style) {
  // Once creation has succeeded, further calls do nothing. A failed skin load leaves created_
  // false, so Create can be called again.
  if (created_) return true;
  Qt::WindowFlags flags = Qt::Window;
  if (!(style & kSystemFrame)) flags |= Qt::FramelessWindowHint;
  if (style & kToolWindow) flags |= Qt::Tool;
  if (style & kTopMost) flags |= Qt::WindowStaysOnTopHint;
  // Without kSystemFrame the window is frameless, and the skin's caption (see mousePressEvent)
  // serves for dragging.
  setParent(parent, flags);
  setObjectName(QString::fromStdString(GetWindowClassName()));
  SetTitle(title);
  std::string error;
  if (!SkinLoader::Load(*this, GetSkinFile(), error)) {
    loadError_ = error;
    log::Error("ui: skin %s of %s: %s", GetSkinFile().c_str(), GetWindowClassName().c_str(), error.c_str());
    return false;
  }
  created_ = true;
  // Runs only after the skin loaded, so InitWindow can look controls up.
  InitWindow();
  return true;
}

std::string Window::GetTitle() const { return windowTitle().toStdString(); }
void Window::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void Window::ShowWindow(bool show, bool takeFocus) {
  if (destroyed_) return;
  if (!show) {
    hide();
    return;
  }
  // With takeFocus false the window is shown without being activated. A minimised window is
  // restored rather than just shown.
  setAttribute(Qt::WA_ShowWithoutActivating, !takeFocus);
  if (isMinimized())
    showNormal();
  else
    QWidget::show();
  if (takeFocus) {
    raise();
    activateWindow();
  }
}

int Window::ShowModal() {
  if (!created_ || destroyed_) return -1;
  QPointer<Window> self(this);
  int result = 0;
  // Destroy writes the close code through this pointer and exits the loop. For example, Close(3)
  // inside the loop, left unhandled, makes ShowModal return 3.
  modalResult_ = &result;
  setWindowModality(Qt::ApplicationModal);
  ShowWindow(true);
  // A handler run during the show may already have closed the window. A live window then returns
  // its stored close code, and a deleted one returns the local that Destroy filled in.
  if (!self || destroyed_) return self ? closeCode_ : result;
  QEventLoop loop;
  modalLoop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  // The window may be gone by now; only locals are used from here.
  if (self) {
    modalLoop_ = nullptr;
    modalResult_ = nullptr;
  }
  return result;
}

void Window::Close(int code) {
  if (destroyed_) return;
  // The code is stored before dispatching, so it stays set even when a handler marks WM_CLOSE
  // handled and the window survives.
  closeCode_ = code;
  Dispatch(Message{WM_CLOSE, 0, 0, {}});
}

void Window::Destroy() {
  if (destroyed_) return;
  // Set first, so re-entrant Destroy, Close and Dispatch calls return at once. For the same
  // reason, WM_DESTROY goes to HandleCustomMessage directly, since Dispatch would now drop it.
  destroyed_ = true;
  for (auto& [id, timer] : timers_) {
    timer->stop();
    // Uses deleteLater because Destroy may be running inside one of these timers' own timeout
    // handlers.
    timer->deleteLater();
  }
  timers_.clear();
  handle_->Invalidate();
  hide();
  bool handled = false;
  HandleCustomMessage(Message{WM_DESTROY, 0, 0, {}}, handled);
  if (modalResult_) *modalResult_ = closeCode_;
  if (modalLoop_) modalLoop_->exit(closeCode_);
  modalLoop_ = nullptr;
  modalResult_ = nullptr;
  if (GetTextSource() == this) SetTextSource(nullptr);
  // Read before OnFinalMessage, so a flag change made inside it has no effect on this call.
  bool deleteAfter = deleteOnFinal_;
  OnFinalMessage();
  if (deleteAfter) deleteLater();
}

void Window::CenterWindow() {
  QWidget* owner = parentWidget();
  if (owner && owner->isVisible()) {
    CenterOver(owner->frameGeometry());
    return;
  }
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (s) CenterOver(s->availableGeometry());
}

void Window::CenterOver(const QRect& area) {
  QRect r = frameGeometry();
  // Places the frame's centre on the area's centre. For an area centred at (960,540) and a 400x300
  // frame, the frame's top-left goes to (760,390). Adding pos()-r.topLeft() turns that frame
  // position into the coordinates that move() takes.
  move(area.center() - QPoint(r.width() / 2, r.height() / 2) + (pos() - r.topLeft()));
}

Control* Window::FindControl(std::string_view name) const {
  // An empty name would make findChild match any Control, so it is rejected here.
  if (name.empty()) return nullptr;
  return findChild<Control*>(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
}

Control* Window::FindControlAt(const QPoint& point) const {
  // childAt returns the deepest widget. Walking up the parents resolves a plain inner widget to
  // the control that contains it.
  for (QWidget* w = childAt(point); w; w = w->parentWidget()) {
    if (auto* c = dynamic_cast<Control*>(w)) return c;
  }
  return nullptr;
}

void Window::SendNotify(Control* sender, const char* type, uintptr_t wParam, intptr_t lParam) {
  ui::Notify msg;
  msg.type = type;
  msg.sender = sender;
  msg.wParam = wParam;
  msg.lParam = lParam;
  if (sender) msg.senderName = sender->GetName();
  Notify(msg);
}

void Window::SendNotify(const ui::Notify& msg) { Notify(msg); }

void Window::BecomeTextSource() {
  SetTextSource(this);
  ReloadText();
}

bool Window::PostMessage(Message msg) { return handle_->Post(std::move(msg)); }

intptr_t Window::SendMessage(Message msg) { return handle_->Send(std::move(msg)); }

intptr_t Window::Dispatch(const Message& msg, bool runDefault, bool* handledOut) {
  // A destroyed window handles nothing and returns 0.
  if (destroyed_) return 0;
  bool handled = false;
  intptr_t result = HandleCustomMessage(msg, handled);
  if (handledOut) *handledOut = handled;
  if (!handled && runDefault) DefaultProc(msg);
  return result;
}

void Window::DefaultProc(const Message& msg) {
  switch (msg.id) {
    case WM_CLOSE:
      Destroy();
      break;
    case WM_SYSCOMMAND:
      if (msg.wParam == SC_MINIMIZE)
        showMinimized();
      else if (msg.wParam == SC_RESTORE)
        showNormal();
      else if (msg.wParam == SC_CLOSE)
        Close(0);
      break;
    default:
      break;
  }
}

bool Window::SetTimer(unsigned id, unsigned milliseconds) {
  if (destroyed_) return false;
  // operator[] makes a null entry for a new id. Each id gets one timer, parented to the window,
  // and later calls restart it with the new interval.
  QTimer*& timer = timers_[id];
  if (!timer) {
    timer = new QTimer(this);
    QObject::connect(timer, &QTimer::timeout, this, [this, id] {
      // Timer ticks skip DefaultProc.
      Dispatch(Message{WM_TIMER, id, 0, {}}, false);
    });
  }
  timer->start(static_cast<int>(milliseconds));
  return true;
}

bool Window::KillTimer(unsigned id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
  return true;
}

QFont Window::GetFont(const std::string& id) const {
  if (!id.empty()) {
    auto it = fonts_.find(id);
    if (it != fonts_.end()) return it->second;
  }
  return defaultFont_;
}

void Window::AddFont(const std::string& id, const QFont& font, bool isDefault) {
  fonts_[id] = font;
  // The first font added becomes the default until a font flagged isDefault replaces it. Re-adding
  // the only id also replaces the default.
  if (isDefault || fonts_.size() == 1) defaultFont_ = font;
}

const XmlNode* Window::FindFragment(const std::string& name) const {
  auto it = fragments_.find(name);
  return it == fragments_.end() ? nullptr : &it->second;
}

void Window::AddFragment(const std::string& name, XmlNode node) { fragments_[name] = std::move(node); }

const std::vector<std::pair<std::string, std::string>>* Window::DefaultAttributes(
    const std::string& cls) const {
  // Keys are stored lower-cased, so "Button" and "BUTTON" share one entry.
  auto it = defaults_.find(ToLower(cls));
  return it == defaults_.end() ? nullptr : &it->second;
}

void Window::AddDefaultAttributes(const std::string& cls,
                                  std::vector<std::pair<std::string, std::string>> attrs) {
  defaults_[ToLower(cls)] = std::move(attrs);
}

void Window::SetRoot(Control* root) {
  root_ = root;
  if (root_) {
    root_->setParent(this);
    // The root fills the client area, and resizeEvent keeps it that way.
    root_->setGeometry(rect());
    root_->show();
  }
}

std::vector<Window*> Window::AllWindows() { return Registry(); }

Window* Window::FindWindowByTitle(const std::string& title) {
  for (Window* w : Registry()) {
    // Skips windows that are destroyed but still registered because they have not been deleted
    // yet.
    if (!w->destroyed_ && w->GetTitle() == title) return w;
  }
  return nullptr;
}

bool Window::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Move:
      // Every translated event is dispatched without the default action, and QWidget::event still
      // runs for it afterwards.
      Dispatch(Message{WM_MOVE, 0, MakeLParam(x(), y()), {}}, false);
      break;
    case QEvent::WindowActivate:
      Dispatch(Message{WM_ACTIVATE, WA_ACTIVE | (isMinimized() ? 1u << 16 : 0u), 0, {}}, false);
      break;
    case QEvent::WindowDeactivate:
      Dispatch(Message{WM_ACTIVATE, WA_INACTIVE, 0, {}}, false);
      break;
    case QEvent::WindowStateChange: {
      auto* sc = static_cast<QWindowStateChangeEvent*>(e);
      // Restoring from the taskbar activates a minimised window first.
      if ((sc->oldState() & Qt::WindowMinimized) && !isMinimized()) {
        Dispatch(Message{WM_ACTIVATE, WA_ACTIVE | (1u << 16), 0, {}}, false);
      }
      break;
    }
    case QEvent::KeyboardLayoutChange:
      Dispatch(Message{WM_INPUTLANGCHANGE, 0, 0, {}}, false);
      break;
    case QEvent::Enter:
      Dispatch(Message{WM_MOUSEHOVER, 0, 0, {}}, false);
      break;
    case QEvent::Leave:
      Dispatch(Message{WM_MOUSELEAVE, 0, 0, {}}, false);
      break;
    case QEvent::Show:
      // Sent once, only for a created window. It is queued so that it runs after the show
      // completes, and dropped if the window was destroyed in between.
      if (!initNotified_ && created_) {
        initNotified_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (!destroyed_) SendNotify(root_, notify::kWindowInit);
            },
            Qt::QueuedConnection);
      }
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void Window::closeEvent(QCloseEvent* event) {
  // The desktop asked to close (title bar, window menu): it goes through
  // WM_CLOSE like Close(0); the widget itself is only hidden by Destroy().
  event->ignore();
  if (!destroyed_) Close(0);
}

void Window::keyPressEvent(QKeyEvent* event) {
  // Keys no control took.
  if (event->key() != Qt::Key_Escape) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (escapeControl_ == "none") {
    QWidget::keyPressEvent(event);
    return;
  }
  // With escape set to "cancel", Escape clicks that control. With no escape set, it closes an
  // owned window with code 0 and goes on to the base handler for a top-level window.
  if (Control* cancel = escapeControl_.empty() ? nullptr : FindControl(escapeControl_)) {
    cancel->Click();
  } else if (parentWidget()) {
    Close(0);
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void Window::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (root_) root_->setGeometry(rect());
}

void Window::mousePressEvent(QMouseEvent* event) {
  // Presses that no control took: inside the caption they drag the window.
  QPoint p = event->position().toPoint();
  // A negative bottom stretches the caption to the full height. Edges of left 0, top 0, right 0
  // and bottom 30 on a 400-pixel-wide window give the caption rectangle (0,0,400,30).
  int bottom = caption_.bottom < 0 ? height() : caption_.bottom;
  QRect caption(caption_.left, caption_.top, width() - caption_.left - caption_.right, bottom - caption_.top);
  if (event->button() == Qt::LeftButton && caption.contains(p) && windowHandle()) {
    windowHandle()->startSystemMove();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace pelmora::ui
