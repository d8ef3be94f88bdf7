// The X11 property changes the window follows beside Qt: its own state as the window manager
// sets it, and the desktop's work area and list of clients (a panel that comes, goes, moves or
// grows). Qt still handles every event; this only looks. Installs nothing off X11.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>
#include <functional>

namespace tidewatch::window::qt {

class X11Events : public QAbstractNativeEventFilter {
 public:
  struct Handlers {
    std::function<void()> windowStateChanged;  // WM_STATE or _NET_WM_STATE of the window
    std::function<void()> desktopChanged;      // _NET_WORKAREA or _NET_CLIENT_LIST of the root
  };
  X11Events(QWidget& window, Handlers handlers);
  ~X11Events() override;
  X11Events(const X11Events&) = delete;
  X11Events& operator=(const X11Events&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QWidget& window_;
  Handlers handlers_;
  bool installed_ = false;
};

}  // namespace tidewatch::window::qt
