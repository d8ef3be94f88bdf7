// The caption that names each number for a screen reader is the one a sighted reader takes for
// it: the nearest fixed label before it on its row.
#include "window/captions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "window/layout.h"

namespace tidewatch::window {
namespace {

bool OnOneRow(const TwipsRect& a, const TwipsRect& b) {
  return std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top) > a.height / 2;
}

// The fixed visible label on the window whose box starts nearest before `value`'s on its row.
std::optional<ControlId> CaptionBefore(ControlId value) {
  const TwipsRect& box = Design(value).rect;
  std::optional<ControlId> nearest;
  for (const ControlDesign& design : WindowLayout()) {
    if (design.kind != ControlKind::kLabel || !design.visible ||
        design.container != ControlId::FfrmMain || WrittenAtRunTime(design.id) ||
        design.rect.left >= box.left || !OnOneRow(design.rect, box)) {
      continue;
    }
    if (!nearest || design.rect.left > Design(*nearest).rect.left) {
      nearest = design.id;
    }
  }
  return nearest;
}

TEST(Captions, NameEveryNumberByTheCaptionBeforeItOnItsRow) {
  int numbers = 0;
  for (const ControlDesign& design : WindowLayout()) {
    if (design.kind != ControlKind::kLabel || !design.visible ||
        design.container != ControlId::FfrmMain || !WrittenAtRunTime(design.id)) {
      continue;
    }
    ++numbers;
    SCOPED_TRACE(std::string(ControlName(design.id)));
    const auto named = std::ranges::find(kCaptionedValues, design.id, &CaptionedValue::value);
    ASSERT_NE(named, kCaptionedValues.end()) << "a number without a caption";
    EXPECT_EQ(std::ranges::count(kCaptionedValues, design.id, &CaptionedValue::value), 1);
    const std::optional<ControlId> before = CaptionBefore(design.id);
    EXPECT_EQ(before ? ControlName(*before) : "none", ControlName(named->caption));
  }
  EXPECT_EQ(numbers, static_cast<int>(kCaptionedValues.size())) << "a caption of no number";
}

}  // namespace
}  // namespace tidewatch::window
