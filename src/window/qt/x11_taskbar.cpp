#include "window/qt/x11_taskbar.h"

#include <QWindow>
#include <algorithm>
#include <vector>

#include "window/qt/x11_connection.h"

namespace tidewatch::window::qt {
namespace {

// ICCCM's states in WM_STATE and in a WM_CHANGE_STATE request: 0 withdrawn, 1 normal, 3 iconic.
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;

// The native window once Qt has made one; none off X11.
xcb_window_t NativeWindow(QWidget& window) {
  if (x11::Connection() == nullptr || window.windowHandle() == nullptr) {
    return XCB_WINDOW_NONE;
  }
  return static_cast<xcb_window_t>(window.internalWinId());
}

}  // namespace

bool MappedOnX11(QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return NativeWindow(window) != XCB_WINDOW_NONE && handle->isVisible();
}

X11State StateOnX11(QWidget& window) {
  const xcb_atom_t wmState = x11::Atom("WM_STATE");
  const std::vector<uint32_t> state = x11::Items(NativeWindow(window), wmState, wmState);
  if (state.empty()) {
    return X11State::kWithdrawn;
  }
  return state[0] == kIconicState   ? X11State::kIconic
         : state[0] == kNormalState ? X11State::kNormal
                                    : X11State::kWithdrawn;
}

bool SkipsTaskbarOnX11(QWidget& window) {
  const std::vector<uint32_t> atoms =
      x11::Items(NativeWindow(window), x11::Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
  return std::ranges::find(atoms, x11::Atom("_NET_WM_STATE_SKIP_TASKBAR")) != atoms.end();
}

bool ShowingDesktopOnX11(QWidget& window) {
  const xcb_window_t xwindow = NativeWindow(window);
  if (xwindow == XCB_WINDOW_NONE) {
    return false;
  }
  const std::vector<uint32_t> showing =
      x11::Items(x11::RootOf(xwindow), x11::Atom("_NET_SHOWING_DESKTOP"), XCB_ATOM_CARDINAL);
  return !showing.empty() && showing[0] != 0;
}

void SetSkipTaskbar(QWidget& window, bool skip) {
  // Without a native window there is nothing to set yet, and creating one here would fix its
  // place too early; the window applies its state when it is shown.
  const xcb_window_t xwindow = NativeWindow(window);
  const xcb_atom_t netWmState = x11::Atom("_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = x11::Atom("_NET_WM_STATE_SKIP_TASKBAR");
  if (xwindow == XCB_WINDOW_NONE || netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) {
    return;
  }
  if (!window.windowHandle()->isVisible()) {
    // Until mapped the window owns the property; Qt merges it with its own states on show.
    std::vector<uint32_t> atoms = x11::Items(xwindow, netWmState, XCB_ATOM_ATOM);
    std::erase(atoms, skipTaskbar);
    if (skip) {
      atoms.push_back(skipTaskbar);
    }
    xcb_connection_t* connection = x11::Connection();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xwindow, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
    return;
  }
  // Once mapped, the window manager owns it and takes requests as client messages:
  // _NET_WM_STATE_ADD (1) or _REMOVE (0), the state, none, from an ordinary application (1).
  x11::SendToWindowManager(xwindow, netWmState, {skip ? 1u : 0u, skipTaskbar, 0, 1});
}

void AskToActivateForTheUser(QWidget& window) {
  // Source 2, a pager or task bar acting for the user; no timestamp (the user's request came
  // from another program's start, not as an X event).
  constexpr uint32_t kForTheUser = 2;
  x11::SendToWindowManager(NativeWindow(window), x11::Atom("_NET_ACTIVE_WINDOW"),
                           {kForTheUser, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
}

void AskToIconify(QWidget& window) {
  x11::SendToWindowManager(NativeWindow(window), x11::Atom("WM_CHANGE_STATE"), {kIconicState});
}

}  // namespace tidewatch::window::qt
