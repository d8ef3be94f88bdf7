/*
 * Tests display platforms by trying them. The X11 and Wayland checks each open a real connection,
 * note whether it succeeded and close it, so a variable that names a dead server counts as no
 * display. The plugin check searches folders on disk for a plugin declaring the name. The three
 * share no state and need no order.
 */
#include "window/qt/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tidewatch::window::qt {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

bool X11DisplayAnswers() {
  if (Environment("DISPLAY").empty()) {
    return false;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect never returns null: a failed connection is an object in an error state.
  const bool answers = xcb_connection_has_error(connection) == 0;
  // A failed connection object has to be released too, and only after its error state was read.
  xcb_disconnect(connection);
  return answers;
}

bool WaylandDisplayAnswers() {
  const std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) {
    return false;
  }
  std::string path = name;
  // With the name wayland-0 and the runtime directory /run/user/1000 the path becomes
  // /run/user/1000/wayland-0.
  if (name.front() != '/') {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) {
      return false;
    }
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs a byte for its terminating zero: where sun_path has 108 bytes, 107 fit and 108
  // are refused.
  if (path.size() >= sizeof(address.sun_path)) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    return false;
  }
  const bool answers =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(socket);
  return answers;
}

}  // namespace tidewatch::window::qt

namespace tidewatch::window::qt {

bool QtHasPlatformPlugin(const char* name) {
  // Without an application object these are Qt's own plugin folder and those of QT_PLUGIN_PATH.
  QStringList folders;
  for (const QString& folder : QCoreApplication::libraryPaths()) {
    folders << folder + QStringLiteral("/platforms");
  }
  // This folder is searched as it stands, without the platforms subfolder added to the others.
  const QString platformFolder = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!platformFolder.isEmpty()) {
    folders << platformFolder;
  }
  const QString wanted = QString::fromUtf8(name);
  for (const QString& folder : folders) {
    // A file that is no plugin yields empty metadata, hence an empty key list, and is passed over.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
      // The plugin's metadata names the platforms it answers to; reading it loads nothing.
      const QJsonArray keys = QPluginLoader(file.absoluteFilePath())
                                  .metaData()
                                  .value(QStringLiteral("MetaData"))
                                  .toObject()
                                  .value(QStringLiteral("Keys"))
                                  .toArray();
      if (keys.contains(wanted)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace tidewatch::window::qt
