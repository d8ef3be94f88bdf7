// The Win32 window's artwork as resources of the program: the glyphs and the background picture,
// drawn on a Linux build by the Qt window's own artwork code at three scales (the cross build
// has no Qt to draw them), so both windows show the same pictures. Read by the resource
// compiler too, hence the plain numbers.
#pragma once

#define TIDEWATCH_ART_BACKGROUND_96 200
#define TIDEWATCH_ART_BACKGROUND_144 201
#define TIDEWATCH_ART_BACKGROUND_192 202
#define TIDEWATCH_ART_MINIMIZE_96 210
#define TIDEWATCH_ART_MINIMIZE_144 211
#define TIDEWATCH_ART_MINIMIZE_192 212
#define TIDEWATCH_ART_EXIT_96 220
#define TIDEWATCH_ART_EXIT_144 221
#define TIDEWATCH_ART_EXIT_192 222

#ifndef RC_INVOKED
#include <array>
#include <string_view>

#include "window/layout.h"

namespace tidewatch::window::win32 {

// 100, 150 and 200 %; other resolutions stretch the nearest larger picture.
inline constexpr std::array<int, 3> kArtworkDpis = {96, 144, 192};

struct ArtworkPicture {
  Picture picture;
  ControlId control;      // whose rectangle at the scale gives the picture's size in pixels
  std::string_view name;  // files are <name>_<dpi>.bmp in src/window/win32/artwork
  std::array<int, 3> resourceIds;
};

inline constexpr std::array<ArtworkPicture, 3> kArtworkPictures = {{
    {Picture::kBackground,
     ControlId::imgBack,
     "background",
     {TIDEWATCH_ART_BACKGROUND_96, TIDEWATCH_ART_BACKGROUND_144, TIDEWATCH_ART_BACKGROUND_192}},
    {Picture::kMinimizeGlyph,
     ControlId::Image1,
     "minimize",
     {TIDEWATCH_ART_MINIMIZE_96, TIDEWATCH_ART_MINIMIZE_144, TIDEWATCH_ART_MINIMIZE_192}},
    {Picture::kExitGlyph,
     ControlId::Image2,
     "exit",
     {TIDEWATCH_ART_EXIT_96, TIDEWATCH_ART_EXIT_144, TIDEWATCH_ART_EXIT_192}},
}};

}  // namespace tidewatch::window::win32
#endif
