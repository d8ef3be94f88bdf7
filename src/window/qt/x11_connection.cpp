/*
 * Talks to the X server over the connection that Qt owns, so nothing here opens or closes one. The
 * reading functions send a request, block until its reply arrives and free it through ReplyPtr. A
 * failed request gives a null reply, which becomes an empty or none result rather than an error.
 * Messages to the window manager get no answer; their effect shows only later, in the properties
 * it writes.
 */
#include "window/qt/x11_connection.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace tidewatch::window::qt::x11 {

xcb_connection_t* Connection() {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
    return nullptr;  // other platforms (the offscreen one included) may still answer for X11
  }
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char* name) {
  // One program, one connection, one thread: the cache needs no lock.
  static std::map<std::string, xcb_atom_t, std::less<>> atoms;
  // Checked before the cache, so that once the application object is gone a known name gives none
  // too.
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) {
    return XCB_ATOM_NONE;
  }
  if (const auto found = atoms.find(name); found != atoms.end()) {
    return found->second;
  }
  // The 0 has the server create a name it does not know yet, so none means a failed request. A
  // failure is not cached, and the next call asks again.
  const auto cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
  if (!reply) {
    return XCB_ATOM_NONE;
  }
  atoms.emplace(name, reply->atom);
  return reply->atom;
}

xcb_window_t RootOf(xcb_window_t window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) {
    return XCB_WINDOW_NONE;
  }
  // The geometry reply names the root of the window's screen; a window already destroyed gives no
  // reply.
  ReplyPtr<xcb_get_geometry_reply_t> reply(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

std::vector<uint32_t> Items(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  xcb_connection_t* connection = Connection();
  std::vector<uint32_t> items;
  if (connection == nullptr || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE) {
    return items;
  }
  // 4096 items: more than any client list or state list a desktop keeps.
  const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 4096);
  ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
  // For a property of another type the server still replies, with the actual type and no value, so
  // a reply alone proves nothing.
  if (reply && reply->format == 32 && reply->type == type) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 items.
    items.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
  }
  return items;
}

void SendToWindowManager(xcb_window_t window, xcb_atom_t type, const std::vector<uint32_t>& data) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || window == XCB_WINDOW_NONE || type == XCB_ATOM_NONE) {
    return;
  }
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  // A client message carries exactly five 32-bit items. Shorter data leaves the rest zero, so {3}
  // goes out as 3, 0, 0, 0, 0; longer data is cut.
  std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), message.data.data32);
  xcb_send_event(connection, 0, RootOf(window),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  // Without the flush the request could stay in xcb's output buffer until something else sends it.
  xcb_flush(connection);
}

}  // namespace tidewatch::window::qt::x11
