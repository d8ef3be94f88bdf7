#pragma once

#include <array>

namespace tidewatch::icon {

// The sizes of the icon theme's fixed-size directories that desktops look in first; the Windows
// icon file carries the same set.
inline constexpr std::array<int, 4> kThemeSizes = {16, 32, 48, 256};

}  // namespace tidewatch::icon
