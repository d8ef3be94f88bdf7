#include "window/qt/x11_events.h"

#include <QCoreApplication>
#include <utility>

#include "window/qt/x11_connection.h"

namespace tidewatch::window::qt {
namespace {

// Adds property changes to what this client hears of the root window. Each client has one event
// mask per window, so the one Qt set is kept and only widened.
void HearRootProperties(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0; xcb_screen_next(&screens)) {
    const xcb_window_t root = screens.data->root;
    x11::ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root), nullptr));
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) |
                          static_cast<uint32_t>(XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
  }
  xcb_flush(connection);
}

}  // namespace

X11Events::X11Events(QWidget& window, Handlers handlers)
    : window_(window), handlers_(std::move(handlers)) {
  xcb_connection_t* connection = x11::Connection();
  if (connection == nullptr) {
    return;
  }
  HearRootProperties(connection);
  QCoreApplication::instance()->installNativeEventFilter(this);
  installed_ = true;
}

X11Events::~X11Events() {
  if (installed_ && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

bool X11Events::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") {
    return false;
  }
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  constexpr uint8_t kSentFlag = 0x80;  // set on events another client sent
  if ((event->response_type & ~kSentFlag) != XCB_PROPERTY_NOTIFY) {
    return false;
  }
  const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
  if (change->window == static_cast<xcb_window_t>(window_.internalWinId())) {
    if (change->atom == x11::Atom("WM_STATE") || change->atom == x11::Atom("_NET_WM_STATE")) {
      handlers_.windowStateChanged();
    }
  } else if (change->atom == x11::Atom("_NET_WORKAREA") ||
             change->atom == x11::Atom("_NET_CLIENT_LIST")) {
    handlers_.desktopChanged();
  }
  return false;  // Qt handles it as well
}

}  // namespace tidewatch::window::qt
