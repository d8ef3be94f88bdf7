// The names that the title strip gives the interface types it knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidewatch::window {

// The name for an interface type number as the interface table reports it; none for a type
// the title strip does not name.
std::optional<std::u16string_view> InterfaceTypeName(int32_t interfaceType);

}  // namespace tidewatch::window
