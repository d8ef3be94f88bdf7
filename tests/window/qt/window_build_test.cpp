// The built window against the design data: every control where, and as, it was designed.
#include <gtest/gtest.h>

#include <utility>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPalette>

#include "window/layout.h"
#include "window/pixel_layout.h"
#include "window/qt/design_style.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"

namespace tidewatch::window::qt {
namespace {

// Copies the view into an owning string first, because fromStdU16String takes a std::u16string and
// not a view.
QString Text(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text));
}

// Gives the control's name as an owning string, used both as trace text in failures and as the
// object name each widget is expected to carry.
std::string Name(ControlId id) {
  return std::string(ControlName(id));
}

// Each label's look as the design gives it, written out: the alignment and the palette role of
// its text colour (black is a fixed RGB colour in the label's own palette; window text,
// highlighted text and the default label colour follow the system palette).
struct LabelLook {
  ControlId id;
  Qt::Alignment alignment;
  QPalette::ColorRole role;
  // When true, the text colour must be exactly RGB 0, 0, 0. When false, it must equal the
  // application palette's current colour for `role`, whatever that is on the machine running the
  // test.
  bool black;
};

// One row per label, hidden ones included. A label in the layout without a row here fails
// EveryControlIsBuiltFromItsDesign at its null check, so a new label needs a new row.
constexpr LabelLook kLabelLooks[] = {
    {ControlId::lblType, Qt::AlignLeft, QPalette::HighlightedText, false},
    {ControlId::Label1, Qt::AlignRight, QPalette::WindowText, true},
    {ControlId::lblSent, Qt::AlignRight, QPalette::WindowText, true},
    {ControlId::Label11, Qt::AlignLeft, QPalette::ButtonText, false},
    {ControlId::Label2, Qt::AlignRight, QPalette::WindowText, true},
    {ControlId::lblRecv, Qt::AlignRight, QPalette::WindowText, true},
    {ControlId::Label12, Qt::AlignLeft, QPalette::ButtonText, false},
    {ControlId::Label3, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label10, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label13, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label17, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label7, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label15, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label4, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label9, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label14, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label18, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label8, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label16, Qt::AlignRight, QPalette::WindowText, false},
    {ControlId::Label5, Qt::AlignHCenter, QPalette::ButtonText, false},
    {ControlId::Label6, Qt::AlignHCenter, QPalette::ButtonText, false},
};

// Linear search by id. The pointer refers to the static table and stays valid for the whole run;
// an id without a row gives null, which callers have to check.
const LabelLook* LookOf(ControlId id) {
  for (const LabelLook& look : kLabelLooks) {
    if (look.id == id) {
      return &look;
    }
  }
  return nullptr;
}

class WindowBuildTest : public ::testing::Test {
 protected:
  // Declared before the toolkit, which is built on a reference to it: members are constructed in
  // this order and destroyed in reverse, so the window outlives the toolkit.
  MonitorWindow window;
  QtToolkit toolkit{window};

  // The widget a visible control should sit in: the client area for controls placed directly on
  // the window, otherwise the inner area of the container that holds them.
  QWidget* ExpectedParent(const ControlDesign& design) const {
    if (design.container == ControlId::FfrmMain)
      return window.ClientArea();
    // The search goes by a fixed object name, so it only suits controls inside Picture1. It gives
    // null if no such child exists; a second kind of container would need its own name here.
    return window.Control(design.container)->findChild<QWidget*>(QStringLiteral("Picture1.inner"));
  }
};

TEST_F(WindowBuildTest, OuterSizeIsTheClientAreaPlusTheFrame) {
  // The client area of 204 x 73 plus a 3-pixel frame on every side: 204 + 6 = 210 and 73 + 6 = 79.
  EXPECT_EQ(window.size(), QSize(210, 79));
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the frame is not resizable";
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window.ClientArea()->geometry(), QRect(3, 3, 204, 73));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tidewatch:"));
  EXPECT_FALSE(window.windowIcon().isNull());
  // The toolkit reports twips, 15 to a pixel at 96 dpi: 210 x 15 = 3150 and 79 x 15 = 1185.
  EXPECT_EQ(toolkit.Width(), 3150.0f);
  EXPECT_EQ(toolkit.Height(), 1185.0f);
  // Where it opens unless start-up moves it: the top-left corner, asked for by the window
  // itself, so that the window manager keeps it there.
  EXPECT_EQ(window.pos(), QPoint(0, 0));
  // A widget that was never placed also reports (0, 0), so the position alone proves nothing. This
  // attribute is set only by an explicit move.
  EXPECT_TRUE(window.testAttribute(Qt::WA_Moved));
}

// Every object a screen reader can reach from the window.
void CollectAccessible(QAccessibleInterface* node, QList<QObject*>& found) {
  // Ends the recursion on a missing child, and leaves the list empty if the window itself has no
  // accessible interface.
  if (node == nullptr) {
    return;
  }
  found.append(node->object());
  for (int child = 0; child < node->childCount(); ++child) {
    CollectAccessible(node->child(child), found);
  }
}

TEST_F(WindowBuildTest, OnlyTheShownLabelsAreOfferedToAScreenReader) {
  window.show();
  QList<QObject*> found;
  CollectAccessible(QAccessible::queryAccessibleInterface(&window), found);
  for (const ControlDesign& design : WindowLayout()) {
    if (design.kind != ControlKind::kLabel) {
      continue;
    }
    // Checks both directions: a shown label must be reachable, and a hidden one must not be.
    EXPECT_EQ(found.contains(window.Label(design.id)), design.visible) << Name(design.id);
  }
}

TEST_F(WindowBuildTest, StripInnerAreaIsInsetByItsEdge) {
  // lblType serves as the way in because its container is the strip, so its expected parent is the
  // strip's inner area.
  QWidget* inner = ExpectedParent(Design(ControlId::lblType));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->geometry(), QRect(2, 2, 200, 13));  // 3000 x 195 twips
}

TEST_F(WindowBuildTest, EveryControlIsBuiltFromItsDesign) {
  for (const ControlDesign& design : WindowLayout()) {
    SCOPED_TRACE(Name(design.id));
    if (design.kind == ControlKind::kWindow || design.kind == ControlKind::kTimer) {
      continue;  // the window is checked above, the timers below
    }
    QWidget* widget = window.Control(design.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->objectName(), QString::fromStdString(Name(design.id)));
    // The hidden labels belong to no window, so that nothing offers them to a screen reader.
    EXPECT_EQ(widget->parentWidget(), design.visible ? ExpectedParent(design) : nullptr);
    // Positions are relative to the parent. Hidden labels have none, yet must still carry their
    // designed box.
    EXPECT_EQ(widget->geometry(), ToQRect(LayOut(kDesignDpi)[design.id]));
    // The window is not shown in this test, so isVisible() would be false for everything.
    // isVisibleTo asks whether the control would appear once the window does.
    EXPECT_EQ(widget->isVisibleTo(&window), design.visible);

    if (design.kind == ControlKind::kLabel) {
      auto* label = qobject_cast<QLabel*>(widget);
      ASSERT_NE(label, nullptr);
      const LabelLook* look = LookOf(design.id);
      ASSERT_NE(look, nullptr);
      EXPECT_EQ(label->text(), Text(design.text));
      // alignment() also holds the vertical flags, so they are masked off before comparing with
      // the table's horizontal value.
      EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, look->alignment);
      EXPECT_TRUE(label->alignment().testFlag(Qt::AlignTop));
      EXPECT_FALSE(label->wordWrap());
      EXPECT_FALSE(label->autoFillBackground()) << "labels are transparent";
      // Plain text keeps a caption such as "<b>x</b>" from being interpreted as markup.
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
      EXPECT_EQ(label->foregroundRole(), look->role);
      if (look->black) {
        EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(0, 0, 0));
      } else {
        EXPECT_EQ(label->palette().color(label->foregroundRole()),
                  QApplication::palette().color(look->role))
            << "system colours stay with the palette";
      }
      // 8.25 x 96 / 72 = 11 pixels.
      EXPECT_EQ(label->font().pixelSize(), 11) << "8.25 pt at 96 dpi";
      EXPECT_EQ(label->font().weight(), QFont::Normal);
      EXPECT_FALSE(label->font().italic() || label->font().underline() ||
                   label->font().strikeOut());
    }
    // The background is an image too, but not a button, so it is left out of the glyph checks.
    if (design.kind == ControlKind::kImage && design.picture != Picture::kBackground) {
      auto* glyph = qobject_cast<QAbstractButton*>(widget);
      ASSERT_NE(glyph, nullptr);
      EXPECT_EQ(glyph->toolTip(), Text(design.tooltip));
      EXPECT_EQ(glyph->accessibleName(), Text(design.tooltip));
      EXPECT_EQ(glyph->focusPolicy(), Qt::NoFocus);
    }
  }
}

TEST_F(WindowBuildTest, LabelsUseTheDesignFace) {
  // fonts-wine, among the build packages wherever the release has it, gives the face even where
  // Tahoma is not installed; without either, the labels fall back to another face, and fail here.
  const QFontInfo face(window.Label(ControlId::Label1)->font());
  // QFontInfo names the font actually matched, whereas QFont would just repeat the family that was
  // asked for.
  EXPECT_EQ(face.family().toStdString(), "Tahoma");
}

TEST_F(WindowBuildTest, StackingFollowsTheDesignOrder) {
  // Among the client area's children, later ones are drawn above earlier ones.
  const QObjectList& children = window.ClientArea()->children();
  // indexOf gives -1 for a widget that is not a child, so starting at -1 with a strict comparison
  // makes even a missing first control fail.
  int previous = -1;
  for (const ControlDesign& design : WindowLayout()) {
    // Hidden labels have no parent and therefore no place among the children. Controls inside the
    // strip are stacked there, not here.
    if (design.container != ControlId::FfrmMain || design.kind == ControlKind::kTimer ||
        design.kind == ControlKind::kWindow || !design.visible) {
      continue;
    }
    const auto at = static_cast<int>(children.indexOf(window.Control(design.id)));
    EXPECT_GT(at, previous) << Name(design.id);
    previous = at;
  }
  EXPECT_EQ(children.last(), window.Control(ControlId::Picture1)) << "the strip is on top";
}

TEST_F(WindowBuildTest, TimersRunFromTheStartWithTheirIntervals) {
  // The totals every 500 ms, the rates every 2000 ms: the figures themselves, not the table's.
  const std::pair<ControlId, int> timers[] = {{ControlId::Timer1, 500}, {ControlId::Timer2, 2000}};
  for (const auto& [id, intervalMs] : timers) {
    SCOPED_TRACE(Name(id));
    QTimer* timer = window.Timer(id);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive()) << "already while the window is hidden";
    EXPECT_EQ(timer->interval(), intervalMs);
    // Qt's default coarse timers may be off by about 5 percent, which is 25 ms on the 500 ms timer
    // and 100 ms on the 2000 ms one.
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(timer->isSingleShot());
  }
  window.show();
  // Minimizing must not stop the timers, so both are checked again while the window is in that
  // state.
  toolkit.SetState(WindowState::kMinimized);
  EXPECT_EQ(toolkit.State(), WindowState::kMinimized);
  EXPECT_TRUE(window.Timer(ControlId::Timer1)->isActive());
  EXPECT_TRUE(window.Timer(ControlId::Timer2)->isActive());
  toolkit.SetState(WindowState::kNormal);
  EXPECT_EQ(toolkit.State(), WindowState::kNormal);
}

TEST_F(WindowBuildTest, HiddenLabelsHoldWhatIsWritten) {
  window.show();
  for (ControlId id : {ControlId::Label5, ControlId::Label6}) {
    toolkit.SetCaption(id, u"-2,147,483,648");
    EXPECT_EQ(toolkit.Caption(id), u"-2,147,483,648");
    toolkit.SetCaption(id, u"");
    EXPECT_EQ(toolkit.Caption(id), u"");
    // A label without a parent would open as a window of its own if shown, so writing a caption
    // must leave it hidden even while the main window is visible.
    EXPECT_FALSE(window.Control(id)->isVisible());
  }
}

TEST_F(WindowBuildTest, ALongerTextKeepsTheLabelsBox) {
  window.show();
  // Two right-aligned labels on the client area and the left-aligned title inside the strip.
  for (ControlId id : {ControlId::lblSent, ControlId::Label10, ControlId::lblType}) {
    const QRect before = window.Control(id)->geometry();
    toolkit.SetCaption(id, u"2,147,483,647 2,147,483,647 2,147,483,647 2,147,483,647");
    // Lets any posted layout or resize events run first, since a label that grew with its text
    // might do so only then.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Control(id)->geometry(), before) << Name(id);
  }
}

TEST_F(WindowBuildTest, CaptionsRoundTripAnyText) {
  // Covers an empty text, a repeated title, dots as separators, markup with an ampersand, and
  // non-breaking spaces at the start and between digits; each has to come back character for
  // character.
  const std::u16string texts[] = {u"", u"Tidewatch: Tidewatch:", u"1.000.000", u"<b>&x</b>",
                                  u"\u00a0123\u202f456"};
  for (const std::u16string& text : texts) {
    toolkit.SetCaption(ControlId::lblRecv, text);
    EXPECT_EQ(toolkit.Caption(ControlId::lblRecv), text);
  }
}

}  // namespace
}  // namespace tidewatch::window::qt
