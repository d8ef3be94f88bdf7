#include "window/qt/x11_taskbar.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace tidewatch::window::qt {
namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const auto cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<xcb_atom_t> StateAtoms(xcb_connection_t* connection, xcb_window_t window,
                                   xcb_atom_t netWmState) {
  const auto cookie = xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, 1024);
  std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
      xcb_get_property_reply(connection, cookie, nullptr));
  std::vector<xcb_atom_t> atoms;
  if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
  }
  return atoms;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> reply(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_connection_t* X11Connection() {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
    return nullptr;  // other platforms (the offscreen one included) may still answer for X11
  }
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The native window of a mapped top-level window; none off X11 or before it is shown.
xcb_window_t MappedWindow(QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (handle == nullptr || !handle->isVisible()) {
    return XCB_WINDOW_NONE;
  }
  return static_cast<xcb_window_t>(window.internalWinId());
}

}  // namespace

bool MappedOnX11(QWidget& window) {
  return X11Connection() != nullptr && MappedWindow(window) != XCB_WINDOW_NONE;
}

bool WithdrawnOnX11(QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  const auto xwindow = static_cast<xcb_window_t>(window.internalWinId());
  if (connection == nullptr || xwindow == XCB_WINDOW_NONE) {
    return true;
  }
  const xcb_atom_t wmState = Atom(connection, "WM_STATE");
  const auto cookie = xcb_get_property(connection, 0, xwindow, wmState, wmState, 0, 2);
  std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
      xcb_get_property_reply(connection, cookie, nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
    return true;
  }
  constexpr uint32_t kWithdrawnState = 0;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == kWithdrawnState;
}

void SetSkipTaskbar(QWidget& window, bool skip) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) {
    return;
  }
  // Without a native window there is nothing to set yet, and creating one here would fix its
  // place too early; the window applies its state when it is shown.
  const QWindow* handle = window.windowHandle();
  const auto xwindow = static_cast<xcb_window_t>(window.internalWinId());
  if (handle == nullptr || xwindow == XCB_WINDOW_NONE) {
    return;
  }
  const xcb_atom_t netWmState = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) {
    return;
  }

  if (!handle->isVisible()) {
    // Until mapped the window owns the property; Qt merges it with its own states on show.
    std::vector<xcb_atom_t> atoms = StateAtoms(connection, xwindow, netWmState);
    std::erase(atoms, skipTaskbar);
    if (skip) {
      atoms.push_back(skipTaskbar);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xwindow, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
  } else {
    // Once mapped, the window manager owns it and takes requests as client messages.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xwindow;
    message.type = netWmState;
    message.data.data32[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
    message.data.data32[1] = skipTaskbar;
    message.data.data32[3] = 1;  // from an ordinary application
    xcb_send_event(connection, 0, RootOf(connection, xwindow),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  }
  xcb_flush(connection);
}

}  // namespace tidewatch::window::qt
