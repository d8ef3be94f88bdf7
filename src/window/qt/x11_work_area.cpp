/*
 * Works out how much of one screen the panels leave free when the desktop publishes no area per
 * screen. It gathers the windows that may reserve an edge, reads their struts as bands in device
 * pixels of the whole desktop, and takes these from the screen's rectangle. Qt's geometry is
 * therefore turned into device pixels first and the result turned back at the end. The requests
 * block for their replies.
 */
#include "window/qt/x11_work_area.h"

#include <cmath>
#include <vector>

#include "window/qt/x11_connection.h"
#include "window/work_area.h"

namespace tidewatch::window::qt {
namespace {

// The windows that may hold struts: the managed clients (panels and docks among them) and the
// mapped top-level windows, for the bars a window manager draws itself.
std::vector<xcb_window_t> StrutHolders(xcb_connection_t* connection, xcb_window_t root) {
  // A managed client that is also a mapped child of the root appears twice in the result.
  std::vector<uint32_t> holders = x11::Items(root, x11::Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  x11::ReplyPtr<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      // All requests go out before the first reply is awaited, so many windows cost about one
      // round trip instead of one each.
      cookies.push_back(xcb_get_window_attributes(connection, children[i]));
    }
    for (int i = 0; i < count; ++i) {
      x11::ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(connection, cookies[static_cast<size_t>(i)], nullptr));
      // A window destroyed since the tree was read has no reply and is left out.
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        holders.push_back(children[i]);
      }
    }
  }
  return holders;
}

}  // namespace

std::optional<QRect> StrutWorkAreaOnX11(const QScreen& screen) {
  xcb_connection_t* connection = x11::Connection();
  if (connection == nullptr) {
    return std::nullopt;
  }
  const xcb_screen_t* desktop = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (desktop == nullptr) {
    return std::nullopt;
  }
  const int width = desktop->width_in_pixels;
  const int height = desktop->height_in_pixels;
  std::vector<EdgeStrut> bands;
  for (const xcb_window_t holder : StrutHolders(connection, desktop->root)) {
    std::vector<uint32_t> numbers =
        x11::Items(holder, x11::Atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL);
    if (numbers.empty()) {
      // The older property, without start and end along the edge, counts only where the partial
      // one is missing or empty.
      numbers = x11::Items(holder, x11::Atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL);
    }
    // Struts are measured from the edges of the whole desktop, not of a monitor, hence its width
    // and height here.
    if (const auto struts = StrutsFromProperty(numbers, width, height)) {
      bands.insert(bands.end(), std::begin(struts->bands), std::end(struts->bands));
    }
  }
  // Qt's coordinates keep each screen's origin in device pixels and scale from there.
  const QRect logical = screen.geometry();
  const double ratio = screen.devicePixelRatio();
  // Only the size is scaled: a screen at x 1920, 1280 wide at ratio 1.5, spans pixels 1920 to
  // 3840.
  const PixelBox monitor{logical.x(), logical.y(),
                         logical.x() + static_cast<int>(std::lround(logical.width() * ratio)),
                         logical.y() + static_cast<int>(std::lround(logical.height() * ratio))};
  const PixelBox area = MonitorLessStruts(monitor, width, height, bands);
  // The reverse, again about the unscaled origin: on that screen pixel 1980 becomes 1920 + 60 /
  // 1.5 = 1960.
  const auto toLogical = [&](int pixel, int origin) {
    return origin + static_cast<int>(std::lround((pixel - origin) / ratio));
  };
  // The area's right and bottom lie just outside it, while QRect's second corner lies inside,
  // hence the 1 taken off: an edge at 3200 gives 3199.
  return QRect(
      QPoint(toLogical(area.left, logical.x()), toLogical(area.top, logical.y())),
      QPoint(toLogical(area.right, logical.x()) - 1, toLogical(area.bottom, logical.y()) - 1));
}

}  // namespace tidewatch::window::qt
