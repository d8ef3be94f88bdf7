#include "window/ffrm_main.h"

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stats/skip_on_failure.h"
#include "window/drag_step.h"
#include "window/form_events.h"
#include "window/load_error.h"
#include "window/meter_delta.h"
#include "window/placement.h"
#include "window/type_names.h"

namespace tidewatch::window {

namespace {

constexpr std::u16string_view kTitlePrefix = u"Tidewatch: ";

}  // namespace

FfrmMain::FfrmMain(Toolkit& toolkit, RegionalSeparators separators, ReaderFactory makeReader)
    : toolkit_(toolkit), separators_(std::move(separators)), makeReader_(std::move(makeReader)) {}

void FfrmMain::Form_Load() {
  if (!RunGuardedSteps()) {
    return;
  }
  placedAtStart_ = true;
  NameFirstInterface();
  ShowFirstReading();
}

bool FfrmMain::RunGuardedSteps() {
  // Create the reader, then move the window to the bottom-right corner of the primary screen's
  // work area, clear of the task bar. Each failure asks the user to abort, retry the step or go
  // on with the next.
  const std::array<std::function<void()>, 3> guardedSteps = {
      [this] { objIpHelper = makeReader_(); },
      [this] {
        const float windowHeight = toolkit_.Height();
        toolkit_.SetTop(StartTop(toolkit_.PrimaryWorkArea(), windowHeight));
      },
      [this] {
        const float windowWidth = toolkit_.Width();
        toolkit_.SetLeft(StartLeft(toolkit_.PrimaryWorkArea(), windowWidth));
      },
  };
  size_t step = 0;
  while (step < guardedSteps.size()) {
    std::optional<FailureReport> failure;
    try {
      guardedSteps[step]();
    } catch (const std::exception& error) {
      failure = DescribeFailure(error);
    }
    if (!failure) {
      ++step;
      continue;
    }
    // The box is shown outside the catch block: the toolkit may run events while it is open.
    switch (toolkit_.ShowMessage(LoadErrorBox(*failure))) {
      case MessageResult::kAbort:
        toolkit_.ResetMousePointer();
        return false;
      case MessageResult::kRetry:
        break;
      case MessageResult::kIgnore:
        ++step;
        break;
      default:
        return false;
    }
  }
  return true;
}

void FfrmMain::NameFirstInterface() {
  std::shared_ptr<stats::CInterface> firstInterface;
  SkipOnFailure([&] {
    if (objIpHelper) {
      firstInterface = objIpHelper->Interfaces()->Item(1);
    }
  });
  if (firstInterface) {
    SkipOnFailure([&] {
      if (const auto name = InterfaceTypeName(firstInterface->InterfaceType())) {
        SetTitle(*name);
      }
    });
  }
  // Unnamed types keep their caption from the layout table, which gives the doubled title.
  SkipOnFailure(
      [&] { SetTitle(std::u16string(kTitlePrefix) + toolkit_.Caption(ControlId::lblType)); });
}

void FfrmMain::SetTitle(std::u16string_view text) {
  toolkit_.SetCaption(ControlId::lblType, text);
  // The window's own title names it where the strip is not seen: in the task bar, the window
  // switcher and to screen readers.
  toolkit_.SetWindowTitle(toolkit_.Caption(ControlId::lblType));
}

void FfrmMain::ShowFirstReading() {
  SkipOnFailure([&] { RefreshTotals(); });
  // The meter's first interval starts from the totals shown now, copied as text, and from the
  // moment they were read.
  SkipOnFailure([&] {
    toolkit_.SetCaption(kPreviousReceived, toolkit_.Caption(kReceivedTotal));
    previousReading_ = shownReading_;
  });
  SkipOnFailure([&] { toolkit_.SetCaption(kPreviousSent, toolkit_.Caption(kSentTotal)); });
}

void FfrmMain::RefreshTotals() {
  toolkit_.ProcessPendingEvents();
  toolkit_.ProcessPendingEvents();
  // Without a reader (start-up could not create one) the labels keep what they show.
  if (!objIpHelper) {
    return;
  }
  // Only the totals of the read are used; the collection goes at once. The moment is taken
  // when the read returns: a read that blocks in the kernel takes the counters at its end.
  objIpHelper->Interfaces();
  latestRead_ = toolkit_.Now();
  toolkit_.ProcessPendingEvents();
  // No pass between the two writes: a nested handler sees both totals of one read. They are
  // those of the latest read, which a refresh nested in the pass above may have made.
  // The reader holds the sums of the 32-bit counters bit for bit in signed form; a byte count is
  // never negative, so they are shown as what they count.
  toolkit_.SetCaption(kReceivedTotal,
                      TotalText(static_cast<uint32_t>(objIpHelper->BytesReceived()), separators_));
  toolkit_.SetCaption(kSentTotal,
                      TotalText(static_cast<uint32_t>(objIpHelper->BytesSent()), separators_));
  shownReading_ = latestRead_;
  for (int pass = 0; pass < 4; ++pass) {
    toolkit_.ProcessPendingEvents();
  }
}

void FfrmMain::Timer1_Timer() {
  // A failed refresh is dropped; the next tick, a refresh period on, tries again.
  try {
    RefreshTotals();
  } catch (const std::exception&) {
  }
}

void FfrmMain::Timer2_Timer() {
  // A failed tick is dropped with whatever it had already shown; the next tick starts afresh
  // from Label5 and Label6.
  try {
    toolkit_.ProcessPendingEvents();
    // Sent first, then received, with no pass between: both from one refresh.
    const std::u16string previousSentText = toolkit_.Caption(kPreviousSent);
    const std::u16string previousReceivedText = toolkit_.Caption(kPreviousReceived);
    const ReadingMoment previousMoment = previousReading_;
    const uint32_t previousSent = ReadUInt32(previousSentText, separators_);
    const uint32_t previousReceived = ReadUInt32(previousReceivedText, separators_);
    toolkit_.ProcessPendingEvents();
    const std::u16string receivedText = toolkit_.Caption(kReceivedTotal);
    const std::u16string sentText = toolkit_.Caption(kSentTotal);
    const std::chrono::nanoseconds interval = MeasuredInterval(previousMoment, shownReading_);
    const int32_t receivedDelta =
        MeasuredDelta(previousReceivedText, receivedText, interval,
                      MeterDelta(ReadDouble(receivedText, separators_), previousReceived));
    const int32_t sentDelta =
        MeasuredDelta(previousSentText, sentText, interval,
                      MeterDelta(ReadDouble(sentText, separators_), previousSent));
    toolkit_.ProcessPendingEvents();

    toolkit_.SetCaption(kUploadRate,
                        RateText(KilobytesPerSecond(sentDelta, interval), separators_));
    const double uploadMbps = MegabitsPerSecond(sentDelta, interval);
    if (uploadMbps > dblMaxUpload) {
      dblMaxUpload = uploadMbps;
    }
    toolkit_.ProcessPendingEvents();
    toolkit_.SetCaption(kUploadPeak, RateText(dblMaxUpload, separators_));
    toolkit_.ProcessPendingEvents();

    toolkit_.SetCaption(kDownloadRate,
                        RateText(KilobytesPerSecond(receivedDelta, interval), separators_));
    toolkit_.ProcessPendingEvents();
    const double downloadMbps = MegabitsPerSecond(receivedDelta, interval);
    if (downloadMbps > dblMaxDownload) {
      dblMaxDownload = downloadMbps;
    }
    toolkit_.ProcessPendingEvents();
    toolkit_.SetCaption(kDownloadPeak, RateText(dblMaxDownload, separators_));
    toolkit_.ProcessPendingEvents();

    // Read again now, not taken from the readings above: a refresh nested since then has
    // newer totals, and the next interval starts from those and from their moment.
    toolkit_.SetCaption(kPreviousReceived, toolkit_.Caption(kReceivedTotal));
    toolkit_.SetCaption(kPreviousSent, toolkit_.Caption(kSentTotal));
    previousReading_ = shownReading_;
    toolkit_.ProcessPendingEvents();
  } catch (const std::exception&) {
  }
}

void FfrmMain::lblType_MouseDown(int Button, int Shift, float X, float Y) {
  (void)Button;
  (void)Shift;
  sngAnchorX = X;
  sngAnchorY = Y;
}

void FfrmMain::lblType_MouseMove(int Button, int Shift, float X, float Y) {
  (void)Shift;
  // The left button alone drags; with another button down as well the window stays.
  if (Button != kLeftButton) {
    return;
  }
  // Across first, then up or down: Top is read only after Left has moved the window.
  const float left = toolkit_.Left();
  const float newLeft = DraggedPosition(left, sngAnchorX, X);
  toolkit_.SetLeft(newLeft);
  const float top = toolkit_.Top();
  const float newTop = DraggedPosition(top, sngAnchorY, Y);
  toolkit_.SetTop(newTop);
  if (newLeft != left || newTop != top) {
    movedByUser_ = true;
  }
}

void FfrmMain::lblType_MouseUp(int Button, int Shift, float X, float Y) {
  (void)Button;
  (void)Shift;
  (void)X;
  (void)Y;
  sngAnchorX = 0;
  sngAnchorY = 0;
}

void FfrmMain::Screens_Changed() {
  // A panel that starts after the window, a resolution lowered or a screen gone change the work
  // area the window placed itself in; a window the user has not moved follows it to its new
  // corner. One the user has moved stays, unless its title text can no longer be grabbed: then
  // it goes back to where it opened. A drag alone never moves it back. With no screen at all
  // there is nowhere to go yet, and the next change comes when a screen does.
  try {
    const std::vector<ScreenArea> workAreas = toolkit_.WorkAreas();
    if (workAreas.empty() || ((movedByUser_ || !placedAtStart_) &&
                              TitleStripReachable(toolkit_.Left(), toolkit_.Top(), workAreas))) {
      return;
    }
    MoveToStart();
  } catch (const std::exception&) {
  }
}

void FfrmMain::MoveToStart() {
  const ScreenArea primary = toolkit_.PrimaryWorkArea();
  const float top = StartTop(primary, toolkit_.Height());
  const float left = StartLeft(primary, toolkit_.Width());
  if (top == toolkit_.Top() && left == toolkit_.Left()) {
    return;  // already there: nothing to move
  }
  toolkit_.SetTop(top);
  toolkit_.SetLeft(left);
}

void FfrmMain::Image1_Click() {
  toolkit_.SetState(WindowState::kMinimized);
}

void FfrmMain::Image2_Click() {
  toolkit_.EndProgram();
}

}  // namespace tidewatch::window
