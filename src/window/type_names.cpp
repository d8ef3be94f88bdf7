/*
 * Looks an interface type number up in a small fixed table; the returned views point at string
 * literals, so they stay valid for the whole run.
 */
#include "window/type_names.h"

#include <array>
#include <utility>

namespace tidewatch::window {

std::optional<std::u16string_view> InterfaceTypeName(int32_t interfaceType) {
  static constexpr std::array<std::pair<int32_t, std::u16string_view>, 7> kNames = {{
      {1, u"Other"},
      {6, u"Ethernet"},
      {9, u"TokenRing"},
      {15, u"FDDI"},
      {23, u"PPP"},
      {24, u"Loopback"},
      {28, u"SLIP"},
  }};
  for (const auto& [type, name] : kNames) {
    if (type == interfaceType) {
      return name;
    }
  }
  return std::nullopt;
}

}  // namespace tidewatch::window
