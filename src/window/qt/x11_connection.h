// The X11 connection Qt keeps, and the few requests the window makes on it beside Qt's own.
// Everything here answers "nothing" off X11 (Wayland, the offscreen platform).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tidewatch::window::qt::x11 {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Qt's connection while Qt runs on X11; null on every other platform.
xcb_connection_t* Connection();

// The atom of that name, asked of the server once per name; XCB_ATOM_NONE when it cannot be had.
xcb_atom_t Atom(const char* name);

xcb_window_t RootOf(xcb_window_t window);

// A property of 32-bit items (atoms, cardinals, windows) of the given type; empty when the
// window lacks it or it has another type or format.
std::vector<uint32_t> Items(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// A client message to the window manager about `window`, as EWMH and ICCCM have applications
// send them: to the root window, for the manager's substructure redirect.
void SendToWindowManager(xcb_window_t window, xcb_atom_t type, const std::vector<uint32_t>& data);

}  // namespace tidewatch::window::qt::x11
