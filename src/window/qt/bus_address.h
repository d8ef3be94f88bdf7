// Where the session bus listens: the local sockets a bus address names, and the address of this
// session's bus.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tidewatch::window::qt {

struct BusSocketAddress {
  bool abstract = false;  // a name in the abstract namespace rather than a path
  std::string name;
  bool operator==(const BusSocketAddress&) const = default;
};

// The local sockets a bus address names ("unix:path=/run/user/1000/bus", "unix:abstract=...",
// entries separated by ';', values %-escaped), in order; entries of other transports and
// entries that cannot be read are left out.
std::vector<BusSocketAddress> LocalSocketsOf(std::string_view address);

// Where the session bus is: $DBUS_SESSION_BUS_ADDRESS, else the bus socket in
// $XDG_RUNTIME_DIR where one is there; empty where neither names one.
std::string SessionBusAddress();

}  // namespace tidewatch::window::qt
