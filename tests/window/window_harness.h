// A monitor window on the fake toolkit, reading a scripted interface table.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "fake_toolkit.h"
#include "scripted_table_source.h"
#include "stats/not_supported.h"
#include "window/ffrm_main.h"

namespace tidewatch::window::testing {

// Runs the monitor window on a fake toolkit and a scripted table, with timer ticks, table reads
// and the not-supported message noted in one toolkit log, so that a test can check their order.
// The window gets its reader through a callback that can be told to fail first. Readers made by
// one harness share its script and notifier.
inline const RegionalSeparators kCommaPoint{u",", u"."};
inline const RegionalSeparators kPointComma{u".", u","};

// Logs "not supported" in the toolkit's log, so that the message shows among the steps.
class LoggingNotifier : public stats::NotSupportedNotifier {
 public:
  explicit LoggingNotifier(FakeToolkit& toolkit) : toolkit_(toolkit) {}
  void ShowNotSupported() override {
    ++shown;
    toolkit_.Note("not supported");
  }
  int shown = 0;

 private:
  FakeToolkit& toolkit_;
};

struct WindowHarness {
  explicit WindowHarness(RegionalSeparators separators = kCommaPoint)
      : window(toolkit, std::move(separators), [this] { return MakeReader(); }) {
    // Set after the window is built, so a read during its construction would leave no note.
    table->onRead = [this] { toolkit.Note("read"); };
  }

  std::shared_ptr<stats::CIpHelper> MakeReader() {
    ++readerAttempts;
    // With a count of 2, attempts 1 and 2 throw and attempt 3 succeeds. readerFailure must hold an
    // exception by then.
    if (failingReaderCreations > 0) {
      --failingReaderCreations;
      std::rethrow_exception(readerFailure);
    }
    return std::make_shared<stats::CIpHelper>(std::make_unique<ScriptedTableSource>(table),
                                              notifier);
  }

  // Each handler as an event for the fake's queue.
  std::function<void()> Timer1Tick() {
    return [this] {
      toolkit.Note("timer1");
      window.Timer1_Timer();
    };
  }
  std::function<void()> Timer2Tick() {
    return [this] {
      toolkit.Note("timer2");
      window.Timer2_Timer();
    };
  }
  std::function<void()> ExitClick() {
    return [this] { window.Image2_Click(); };
  }

  std::string Text(ControlId label) const { return toolkit.CaptionText(label); }

  FakeToolkit toolkit;
  std::shared_ptr<TableScript> table = std::make_shared<TableScript>();
  std::shared_ptr<LoggingNotifier> notifier = std::make_shared<LoggingNotifier>(toolkit);
  int failingReaderCreations = 0;
  std::exception_ptr readerFailure;
  int readerAttempts = 0;
  // Declared last, since its constructor receives the toolkit and a callback that uses the members
  // above.
  FfrmMain window;
};

}  // namespace tidewatch::window::testing
