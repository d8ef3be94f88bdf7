// The monitor window's layout table: every control once, as fixed data. Both adapters build the
// window from it and the tests check the built window against it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "window/controls.h"

namespace tidewatch::window {

enum class ControlKind : uint8_t { kWindow, kPictureBox, kLabel, kImage, kLine, kTimer };
enum class Alignment : uint8_t { kLeft, kRight, kCenter };
enum class Picture : uint8_t { kNone, kMinimizeGlyph, kExitGlyph, kBackground };

// A colour as the layout table writes it: 0x00BBGGRR for RGB, 0x80000000 + index for a system
// colour.
using DesignColor = uint32_t;
inline constexpr DesignColor kColorNotSet = 0xFFFFFFFF;
inline constexpr DesignColor SystemColor(uint32_t index) {
  return 0x80000000u | index;
}
inline constexpr DesignColor kWindowText = SystemColor(8);
inline constexpr DesignColor kHighlightText = SystemColor(14);
inline constexpr DesignColor kButtonText = SystemColor(18);
inline constexpr DesignColor kBlack = 0x00000000;

struct TwipsRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct FontDesign {
  std::u16string_view face = u"Tahoma";
  double points = 8.25;
  int weight = 400;
};

struct ControlDesign {
  ControlId id;
  ControlKind kind;
  ControlId container;  // FfrmMain for controls placed on the window
  TwipsRect rect;       // lines: left/top is the first end point, width/height the second
  std::u16string_view text;
  DesignColor foreColor = kColorNotSet;
  DesignColor backColor = kColorNotSet;  // kColorNotSet: transparent
  FontDesign font;
  Alignment alignment = Alignment::kLeft;
  bool visible = true;
  Picture picture = Picture::kNone;
  std::u16string_view tooltip;
  int timerIntervalMs = 0;
};

struct WindowDesign {
  int clientWidth = 3060;  // twips
  int clientHeight = 1095;
  int frame = 45;        // the fixed dialog frame on each side
  int stripBorder = 30;  // the title strip's sunken edge on each side
};

inline constexpr WindowDesign kWindowDesign{};

// Every control in stacking order, from the bottom up.
std::span<const ControlDesign> WindowLayout();
const ControlDesign& Design(ControlId id);

// The labels whose text the window's logic writes while it runs: the title, the totals, the
// rates and peaks and the hidden previous totals. Every other label keeps its caption from the
// table.
bool WrittenAtRunTime(ControlId id);

}  // namespace tidewatch::window
