/*
 * Builds the window's control table at compile time and answers lookups on it. Small constexpr
 * builders fill in what each kind of control needs, and the table lists their results in stacking
 * order, so moving an entry changes what covers what. Two compile-time checks together prove that
 * each id has exactly one entry, which the lookup by id relies on. The outer frame is derived from
 * the client size: 3060 + 2 * 45 gives a width of 3150 twips, 1095 + 2 * 45 a height of 1185.
 */
#include "window/layout.h"

#include <array>
#include <chrono>
#include <stdexcept>

#include "stats/meter_periods.h"

namespace tidewatch::window {
namespace {

using enum ControlId;
using K = ControlKind;
using A = Alignment;

// Blue comes first in this byte order: D7 is 215, 62 is 98 and 1D is 29.
constexpr DesignColor kStripBlue = 0x00D7621D;  // RGB(29, 98, 215)

// Built field by field: ControlDesign leaves most fields at their defaults, and designated
// initializers that skip fields would trip -Wmissing-field-initializers.
constexpr ControlDesign Control(ControlId id, ControlKind kind, ControlId container,
                                TwipsRect rect) {
  // The braces also zero the fields that have no default of their own.
  ControlDesign control{};
  control.id = id;
  control.kind = kind;
  control.container = container;
  control.rect = rect;
  return control;
}

// The container is fixed to the window, so the title label, which sits in the strip, has its own
// builder. Only Label5 and Label6 pass false for `visible`: they hold the meter's previous totals
// as text.
constexpr ControlDesign Label(ControlId id, TwipsRect rect, std::u16string_view text,
                              Alignment alignment, DesignColor foreColor, bool visible = true) {
  ControlDesign label = Control(id, K::kLabel, FfrmMain, rect);
  label.text = text;
  label.alignment = alignment;
  label.foreColor = foreColor;
  label.visible = visible;
  return label;
}

// Takes two end points, not a size: {0, 645, 3120, 645} runs level from (0, 645) to (3120, 645).
constexpr ControlDesign Line(ControlId id, TwipsRect endPoints) {
  ControlDesign line = Control(id, K::kLine, FfrmMain, endPoints);
  line.foreColor = kWindowText;
  return line;
}

// The container is a parameter because the background lies on the window but both glyphs lie in
// the title strip.
constexpr ControlDesign Image(ControlId id, ControlId container, TwipsRect rect, Picture picture,
                              std::u16string_view tooltip = {}) {
  ControlDesign image = Control(id, K::kImage, container, rect);
  image.picture = picture;
  image.tooltip = tooltip;
  return image;
}

constexpr ControlDesign TitleStrip() {
  ControlDesign strip = Control(Picture1, K::kPictureBox, FfrmMain, {0, 0, 3060, 255});
  strip.backColor = kStripBlue;
  return strip;
}

// This caption outlives start-up when the interface type has no name: the prefix is then put
// before it, giving "Tidewatch: Tidewatch:".
constexpr ControlDesign TitleLabel() {
  ControlDesign title = Control(lblType, K::kLabel, Picture1, {15, -15, 2505, 255});
  title.text = u"Tidewatch:";
  title.foreColor = kHighlightText;
  return title;
}

// A timer has no place on the window, so its rectangle stays empty.
constexpr ControlDesign Timer(ControlId id, std::chrono::milliseconds interval) {
  ControlDesign timer = Control(id, K::kTimer, FfrmMain, {});
  timer.timerIntervalMs = static_cast<int>(interval.count());
  return timer;
}

// Bottom of the stack first. The window itself heads the table: its rectangle is the outer
// frame, at the top-left corner of the screen.
constexpr std::array kLayout{
    Control(FfrmMain, K::kWindow, FfrmMain,
            {0, 0, kWindowDesign.clientWidth + 2 * kWindowDesign.frame,
             kWindowDesign.clientHeight + 2 * kWindowDesign.frame}),
    Image(imgBack, FfrmMain, {0, 0, 3120, 1185}, Picture::kBackground),
    Line(Line1, {0, 645, 3120, 645}),
    Line(Line2, {1875, 660, 1875, 1080}),
    Label(Label1, {0, 255, 770, 240}, u"Sent:", A::kRight, kBlack),
    Label(lblSent, {780, 255, 1815, 240}, u"", A::kRight, kBlack),
    Label(Label11, {2640, 255, 405, 255}, u"Byte", A::kLeft, kColorNotSet),
    Label(Label2, {0, 430, 770, 240}, u"Received:", A::kRight, kBlack),
    Label(lblRecv, {780, 435, 1815, 240}, u"", A::kRight, kBlack),
    Label(Label12, {2640, 435, 405, 255}, u"Byte", A::kLeft, kColorNotSet),
    Label(Label3, {10, 670, 750, 240}, u"UpSpeed:", A::kRight, kWindowText),
    Label(Label10, {720, 670, 600, 240}, u"0,0", A::kRight, kWindowText),
    Label(Label13, {1300, 670, 525, 240}, u"KB/sec", A::kRight, kWindowText),
    Label(Label17, {1940, 670, 300, 240}, u"Max", A::kRight, kWindowText),
    Label(Label7, {2240, 675, 355, 240}, u"0,0", A::kRight, kWindowText),
    Label(Label15, {2580, 675, 435, 240}, u"Mbps", A::kRight, kWindowText),
    Label(Label4, {10, 870, 750, 240}, u"DwSpeed:", A::kRight, kWindowText),
    Label(Label9, {720, 890, 600, 240}, u"0,0", A::kRight, kWindowText),
    Label(Label14, {1300, 870, 525, 240}, u"KB/sec", A::kRight, kWindowText),
    Label(Label18, {1940, 870, 300, 225}, u"Max", A::kRight, kWindowText),
    Label(Label8, {2240, 870, 355, 240}, u"0,0", A::kRight, kWindowText),
    Label(Label16, {2580, 870, 435, 240}, u"Mbps", A::kRight, kWindowText),
    Label(Label5, {2520, 1440, 2655, 255}, u"0", A::kCenter, kColorNotSet, false),
    Label(Label6, {0, 1440, 2655, 255}, u"0", A::kCenter, kColorNotSet, false),
    TitleStrip(),
    TitleLabel(),
    Image(Image1, Picture1, {2540, 0, 225, 210}, Picture::kMinimizeGlyph, u"Minimize"),
    Image(Image2, Picture1, {2770, 0, 225, 210}, Picture::kExitGlyph, u"Exit"),
    Timer(Timer1, stats::kRefreshPeriod),
    Timer(Timer2, stats::kMeterPeriod),
};

// The count alone would let one id appear twice while another is absent; EachControlOnce rules
// that out.
static_assert(kLayout.size() == kControlCount, "every control appears once");

// The first sight of an id raises its counter to 1, a second to 2, which ends the check with
// false.
constexpr bool EachControlOnce() {
  std::array<int, kControlCount> seen{};
  for (const ControlDesign& control : kLayout) {
    if (++seen[static_cast<size_t>(control.id)] != 1) {
      return false;
    }
  }
  return true;
}
static_assert(EachControlOnce());

}  // namespace

// The span views static data, so it stays valid for the life of the program.
std::span<const ControlDesign> WindowLayout() {
  return kLayout;
}

// Searches because the table is in stacking order, not id order: imgBack has id 5 but is the
// second entry.
const ControlDesign& Design(ControlId id) {
  for (const ControlDesign& control : kLayout) {
    if (control.id == id) {
      return control;
    }
  }
  throw std::out_of_range("no design for this control");  // unreachable: checked above
}

// Keep this list in step with the labels that FfrmMain passes to SetCaption: an id left out falls
// to the default and counts as fixed text, without a compiler warning.
bool WrittenAtRunTime(ControlId id) {
  switch (id) {
    case ControlId::lblType:
    case ControlId::lblSent:
    case ControlId::lblRecv:
    case ControlId::Label5:
    case ControlId::Label6:
    case ControlId::Label7:
    case ControlId::Label8:
    case ControlId::Label9:
    case ControlId::Label10:
      return true;
    default:
      return false;
  }
}

}  // namespace tidewatch::window
