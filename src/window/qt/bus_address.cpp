/*
 * Finds local sockets on which a session bus may listen. SessionBusAddress takes an address from
 * the environment or builds one from the runtime directory; LocalSocketsOf cuts such a string into
 * entries, and each entry into key=value pairs whose path or abstract value is unescaped. An entry
 * that fails to parse is dropped by itself, so the ones after it still count.
 */
#include "window/qt/bus_address.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace tidewatch::window::qt {
namespace {

// A value of a bus address with its %-escapes undone; nothing where an escape is broken.
std::optional<std::string> Unescaped(std::string_view value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      text += value[i];
      continue;
    }
    // Both hex digits must be there: in "a%2" i is 1 and i + 2 equals the size, 3, so the value is
    // refused.
    if (i + 2 >= value.size()) {
      return std::nullopt;
    }
    char* end = nullptr;
    const std::string hex(value.substr(i + 1, 2));
    const long byte = std::strtol(hex.c_str(), &end, 16);
    if (end != hex.c_str() + 2) {
      return std::nullopt;
    }
    text += static_cast<char>(byte);
    i += 2;
  }
  return text;
}

std::optional<BusSocketAddress> LocalSocketOf(std::string_view entry) {
  constexpr std::string_view kTransport = "unix:";
  if (!entry.starts_with(kTransport)) {
    return std::nullopt;
  }
  entry.remove_prefix(kTransport.size());
  std::optional<BusSocketAddress> found;
  while (!entry.empty()) {
    const std::string_view pair = entry.substr(0, entry.find(','));
    // The extra one takes the comma, and the minimum covers the last pair, which has none:
    // "path=/a" alone is 7 long, not 8.
    entry.remove_prefix(std::min(entry.size(), pair.size() + 1));
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view key = pair.substr(0, equals);
    if (key != "path" && key != "abstract") {
      continue;  // guid, and the keys only a server reads
    }
    std::optional<std::string> name = Unescaped(pair.substr(equals + 1));
    if (!name || name->empty() || found) {
      return std::nullopt;  // a socket named twice is no address
    }
    found = BusSocketAddress{key == "abstract", std::move(*name)};
  }
  return found;
}

}  // namespace

std::vector<BusSocketAddress> LocalSocketsOf(std::string_view address) {
  std::vector<BusSocketAddress> sockets;
  while (!address.empty()) {
    const std::string_view entry = address.substr(0, address.find(';'));
    address.remove_prefix(std::min(address.size(), entry.size() + 1));
    if (std::optional<BusSocketAddress> socket = LocalSocketOf(entry)) {
      sockets.push_back(std::move(*socket));
    }
  }
  return sockets;
}

std::string SessionBusAddress() {
  // A variable that is set but empty is returned as it is, and the runtime directory is then not
  // tried.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr) {
    return address;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') {
    return {};
  }
  const std::string path = std::string(runtime) + "/bus";
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
    return {};
  }
  return "unix:path=" + path;
}

}  // namespace tidewatch::window::qt
