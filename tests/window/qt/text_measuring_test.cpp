// What the window measures: each text once, when it first shows, and afterwards only a text
// that changed. Measuring a text is the dearest part of a refresh on a small table, so a
// repaint, a resize or a room given again must not measure the texts again.
#include <gtest/gtest.h>

#include <QApplication>
#include <map>

#include "window/layout.h"
#include "window/qt/control_widgets.h"
#include "window/qt/monitor_window.h"
#include "window/qt/qt_toolkit.h"
#include "window/text_rooms.h"

namespace tidewatch::window::qt {
namespace {

std::map<ControlId, int> MeasurementsByLabel(const MonitorWindow& window) {
  std::map<ControlId, int> counts;
  for (const ControlDesign& design : WindowLayout()) {
    if (const DesignLabel* label = window.Label(design.id)) {
      counts[design.id] = label->Measurements();
    }
  }
  return counts;
}

// The labels whose count moved from `before` to `after`, with how far.
std::map<ControlId, int> Moved(const std::map<ControlId, int>& before,
                               const std::map<ControlId, int>& after) {
  std::map<ControlId, int> moved;
  for (const auto& [id, count] : after) {
    if (count != before.at(id)) {
      moved[id] = count - before.at(id);
    }
  }
  return moved;
}

class TextMeasuringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.show();
    window.repaint();  // the first paint, whatever the platform defers
    QApplication::processEvents();
  }

  MonitorWindow window;
  QtToolkit toolkit{window};
};

TEST_F(TextMeasuringTest, TheFirstPaintMeasuresEachShownTextOnceAndNoHiddenOne) {
  for (const ControlDesign& design : WindowLayout()) {
    const DesignLabel* label = window.Label(design.id);
    if (label == nullptr) {
      continue;
    }
    SCOPED_TRACE(std::string(ControlName(design.id)));
    if (!design.visible) {
      EXPECT_EQ(label->Measurements(), 0) << "a label never drawn needs no face";
    } else if (label->TextScale() == 1) {
      // The captions were measured for the rooms of their neighbours before the show; the show's
      // resizes and the paint use that measurement.
      EXPECT_EQ(label->Measurements(), 1);
    }
  }
}

TEST_F(TextMeasuringTest, ARefreshMeasuresOnlyTheTextsThatChanged) {
  const ControlId total = ControlId::lblSent;
  const ControlId rate = ControlId::Label10;
  struct Step {
    const char* what;
    std::u16string totalText;
    std::u16string rateText;
    std::map<ControlId, int> measured;  // by label, in a full repaint after the step
  };
  const Step steps[] = {
      {"a new total", u"1,234", u"0.0", {{total, 1}}},
      {"the same texts again", u"1,234", u"0.0", {}},
      {"both new", u"1,235", u"2.5", {{total, 1}, {rate, 1}}},
      {"a total back to an earlier text", u"1,234", u"2.5", {{total, 1}}},
  };
  toolkit.SetCaption(rate, u"0.0");
  window.repaint();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto before = MeasurementsByLabel(window);
    toolkit.SetCaption(total, step.totalText);
    toolkit.SetCaption(rate, step.rateText);
    window.repaint();  // every label, as an expose would
    EXPECT_EQ(Moved(before, MeasurementsByLabel(window)), step.measured);
  }
}

TEST_F(TextMeasuringTest, AResizeOrARoomOfTheSameWidthMeasuresNothingAndANarrowerRoomDoes) {
  DesignLabel* label = window.Label(ControlId::lblRecv);
  const QRectF room = label->TextRoom();
  const int before = label->Measurements();
  label->resize(label->width() + 4, label->height());
  label->SetTextRoom(room.translated(2, 0));
  window.repaint();
  EXPECT_EQ(label->Measurements(), before);
  label->SetTextRoom(room.adjusted(room.width() / 2, 0, 0, 0));
  window.repaint();
  EXPECT_GT(label->Measurements(), before) << "a narrower room may call for a condensed face";
}

TEST(TextRoomsTest, EachCaptionsInkIsAskedOnce) {
  std::map<ControlId, int> asked;
  const auto box = [](ControlId) { return EdgeBox{0, 0, 10, 10}; };
  const auto rooms = RoomsOfWrittenTexts(
      box,
      [&](ControlId id) {
        ++asked[id];
        return EdgeBox{0, 0, 10, 10};
      },
      1);
  ASSERT_GT(rooms.size(), 1u);
  ASSERT_FALSE(asked.empty());
  for (const auto& [id, times] : asked) {
    EXPECT_EQ(times, 1) << ControlName(id);
    EXPECT_FALSE(WrittenAtRunTime(id)) << "only fixed captions are neighbours";
  }
}

}  // namespace
}  // namespace tidewatch::window::qt
