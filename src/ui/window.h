#pragma once
// The window base. A window names its class and skin file; Create() builds
// the controls from the skin and calls InitWindow(); the first show raises
// "windowinit". Controls' notifications arrive at Notify(); window messages
// (translated input and window events, timers, posted and sent messages)
// arrive at HandleCustomMessage(). Close(code) sends WM_CLOSE; unless that is
// handled the window is destroyed: WM_DESTROY, then OnFinalMessage(), and a
// running ShowModal() returns code.
//
// Qt events arrive as WM_MOVE, WM_ACTIVATE, WM_CLOSE, WM_DESTROY, WM_TIMER,
// WM_MOUSEHOVER/WM_MOUSELEAVE and WM_INPUTLANGCHANGE; keyboard and mouse
// input as WM_KEYDOWN ... WM_MOUSEMOVE (through ui::Application). Messages
// without a Qt event (WM_HOTKEY, WM_DEVICECHANGE) are posted by their sources.
//
// Windows live on the UI thread. Other threads reach a window only through
// its Handle(): Post() queues a message, Send() waits until the UI thread
// has handled it.

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/attribute.h"
#include "ui/message.h"
#include "ui/messages.h"
#include "ui/notify.h"
#include "ui/text_source.h"
#include "ui/xml_node.h"

class QEventLoop;
class QTimer;

namespace pelmora::ui {

class Control;
class Window;

// The thread-safe way to a window. Stays valid after the window is gone;
// then Post and Send do nothing and report so.
class WindowHandle {
 public:
  bool Post(Message msg);
  // Blocks until the UI thread handled the message; returns its result. On
  // the UI thread the message is handled at once. delivered (when given)
  // tells whether a window handled it.
  intptr_t Send(Message msg, bool* delivered = nullptr);
  bool IsAlive() const;

 private:
  friend class Window;
  explicit WindowHandle(Window* w) : window_(w) {}
  void Invalidate();
  mutable std::mutex mutex_;
  Window* window_;
};

class Window : public QWidget, public TextSource {
 public:
  enum Style : unsigned {
    kStyleDefault = 0,
    kToolWindow = 1 << 0,  // no taskbar entry
    kTopMost = 1 << 1,
    kSystemFrame = 1 << 2,  // the desktop's frame instead of the skin's own caption
  };

  Window();
  ~Window() override;

  // --- what a window class supplies -------------------------------------
  virtual std::string GetWindowClassName() const = 0;
  virtual std::string GetSkinFile() = 0;
  virtual void InitWindow() {}
  virtual void Notify(const ui::Notify& msg) { (void)msg; }
  virtual intptr_t HandleCustomMessage(const Message& msg, bool& handled);
  // Last call of a destroyed window. Windows created with new call
  // SetDeleteOnFinal(true) (or deleteLater() here), never delete this.
  virtual void OnFinalMessage() {}
  // Controls of skin element names this window knows itself; null for others.
  virtual Control* CreateControl(const std::string& className);
  std::optional<std::string> QueryControlText(const std::string& textId,
                                              const std::string& controlClass) override;
  // Makes this window the process's text source and reloads every text.
  void BecomeTextSource();

  // --- life ----------------------------------------------------------------
  // Builds the skin and calls InitWindow. parent (optional) owns the window:
  // it stays above it and is centred over it. False when the skin cannot be
  // loaded (LoadError tells why).
  bool Create(QWidget* parent, const std::string& title, unsigned style = kStyleDefault);
  const std::string& LoadError() const { return loadError_; }
  bool IsCreated() const { return created_; }
  bool IsDestroyed() const { return destroyed_; }
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window modal to the application and returns the code given to
  // Close(). Returns -1 for a window that was not created.
  int ShowModal();
  void Close(int code = 1);
  void CenterWindow();
  void CenterOver(const QRect& area);
  void SetDeleteOnFinal(bool on) { deleteOnFinal_ = on; }
  std::string GetTitle() const;
  void SetTitle(const std::string& title);
  // The control whose text names the window for assistive technology (skin
  // attribute "acctitle"), for windows whose title is only a key to find
  // them by. Empty: the title names it.
  const std::string& TitleControl() const { return titleControl_; }
  void SetTitleControl(const std::string& name) { titleControl_ = name; }
  // Escape presses this control (skin attribute "escape"), so the window
  // ends as its cancel button ends it. Without one, Escape closes a window
  // owned by another with 0; a main window, and one whose escape is "none",
  // ignores it.
  void SetEscapeControl(const std::string& name) { escapeControl_ = name; }

  // --- controls --------------------------------------------------------------
  Control* GetRoot() const { return root_; }
  Control* FindControl(std::string_view name) const;
  template <typename T>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  // The innermost control at a point in client coordinates.
  Control* FindControlAt(const QPoint& point) const;

  // --- notifications and messages ------------------------------------------
  void SendNotify(Control* sender, const char* type, uintptr_t wParam = 0, intptr_t lParam = 0);
  // Delivers a notification the program made up itself.
  void SendNotify(const ui::Notify& msg);
  bool PostMessage(Message msg);
  intptr_t SendMessage(Message msg);
  std::shared_ptr<WindowHandle> Handle() const { return handle_; }
  // Hands a message to HandleCustomMessage; when not handled and
  // runDefault is set, the default action runs (WM_CLOSE destroys,
  // WM_SYSCOMMAND minimises, restores or closes).
  intptr_t Dispatch(const Message& msg, bool runDefault = true, bool* handled = nullptr);

  // Timers deliver WM_TIMER with wParam = id until killed.
  bool SetTimer(unsigned id, unsigned milliseconds);
  bool KillTimer(unsigned id);
  bool HasTimer(unsigned id) const { return timers_.count(id) != 0; }

  // --- skin data -------------------------------------------------------------
  QFont GetFont(const std::string& id) const;
  void AddFont(const std::string& id, const QFont& font, bool isDefault);
  const XmlNode* FindFragment(const std::string& name) const;
  void AddFragment(const std::string& name, XmlNode node);
  // Default attributes for a control class (element name, letter case ignored).
  const std::vector<std::pair<std::string, std::string>>* DefaultAttributes(const std::string& cls) const;
  void AddDefaultAttributes(const std::string& cls, std::vector<std::pair<std::string, std::string>> attrs);
  void SetCaption(const Edges& caption) { caption_ = caption; }
  void SetRoot(Control* root);

  // All live windows, in creation order (UI thread only).
  static std::vector<Window*> AllWindows();
  static Window* FindWindowByTitle(const std::string& title);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Destroy();
  void DefaultProc(const Message& msg);

  std::shared_ptr<WindowHandle> handle_;
  Control* root_ = nullptr;
  bool created_ = false;
  bool destroyed_ = false;
  bool initNotified_ = false;
  bool deleteOnFinal_ = false;
  int closeCode_ = 0;
  int* modalResult_ = nullptr;
  QEventLoop* modalLoop_ = nullptr;
  std::string loadError_;
  std::string titleControl_;
  std::string escapeControl_;
  Edges caption_;
  std::map<unsigned, QTimer*> timers_;
  std::map<std::string, QFont> fonts_;
  QFont defaultFont_;
  std::map<std::string, XmlNode> fragments_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> defaults_;
};

}  // namespace pelmora::ui
