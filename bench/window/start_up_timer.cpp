// Times one start of a windowed program: from just before its exec to the moment the X server
// maps its first top-level window (or the frame the window manager puts around it, whichever
// comes first). Prints the milliseconds, then ends the program.
// Usage: tidewatch-start-up-timer PROGRAM [ARGS...]   (DISPLAY names the server)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

namespace {

constexpr int kDeadlineMs = 30000;

// Whether `window` is already mapped; it may have been before the selection took effect.
bool Viewable(xcb_connection_t* connection, xcb_window_t window) {
  const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                      nullptr),
      &std::free);
  return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tidewatch-start-up-timer PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fputs("cannot connect to the X server\n", stderr);
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // Checked, so that the selection is in force before the program starts.
  if (xcb_generic_error_t* error = xcb_request_check(
          connection,
          xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &rootMask))) {
    std::free(error);
    std::fputs("cannot watch the root window\n", stderr);
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror("exec");
    _exit(127);
  }
  std::set<xcb_window_t> created;
  bool mapped = false;
  pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
  while (!mapped) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection);
    if (event == nullptr) {
      if (xcb_connection_has_error(connection) || poll(&watch, 1, kDeadlineMs) <= 0) {
        break;
      }
      continue;
    }
    switch (event->response_type & 0x7F) {
      case XCB_CREATE_NOTIFY: {
        const auto* notify = reinterpret_cast<xcb_create_notify_event_t*>(event);
        created.insert(notify->window);
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, notify->window, XCB_CW_EVENT_MASK, &mask);
        mapped = !notify->override_redirect && Viewable(connection, notify->window);
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto* notify = reinterpret_cast<xcb_map_notify_event_t*>(event);
        mapped = !notify->override_redirect && created.contains(notify->window);
        break;
      }
      default:
        break;
    }
    std::free(event);
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  xcb_disconnect(connection);
  if (!mapped) {
    std::fputs("no window was mapped\n", stderr);
    return 1;
  }
  std::printf("%.2f\n", ms);
  return 0;
}
