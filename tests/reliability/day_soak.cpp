#include "day_soak.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <string>

#include "simulated_machine.h"
#include "window_harness.h"

namespace tidewatch::reliability {

namespace {

using window::ControlId;
using window::FfrmMain;
using window::RateText;
using window::TotalText;
using window::testing::Narrow;
using window::testing::ProgramEnded;
using window::testing::WindowHarness;

constexpr uint64_t kEdgeBurst = kMaxIntervalBytes - (uint64_t{1} << 24) + 1;
constexpr size_t kFaultsKept = 20;

// The totals of one read as the window must show them: a read that was not answered with rows
// leaves zero totals, which show as empty labels and read back as 0.
struct ShownTotals {
  int32_t received = 0;
  int32_t sent = 0;
  bool answered = true;
  int64_t readAtMs = 0;  // when the read returned, on the simulated clock
};

// The rates of an interval as the traffic gives them: bytes over the time between the two
// reads at its ends, KB/sec as bytes per millisecond, Mbps as 8 bits per byte per microsecond.
double KilobytesPerSecond(int32_t bytes, int64_t elapsedMs) {
  return static_cast<double>(bytes) / static_cast<double>(elapsedMs);
}
double MegabitsPerSecond(int32_t bytes, int64_t elapsedMs) {
  return static_cast<double>(bytes) * 8 / (static_cast<double>(elapsedMs) * 1000);
}

// What the meter derives from two readings of a total: their difference modulo 2^32, read
// signed; a negative one is a total that fell.
int32_t WrappingDifference(int32_t current, int32_t previous) {
  return static_cast<int32_t>(static_cast<uint32_t>(current) - static_cast<uint32_t>(previous));
}

std::string ClockText(int64_t ms) {
  const int64_t seconds = ms / 1000;
  char text[40];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60), static_cast<long long>(ms % 1000));
  return text;
}

// When the reads and the tick of one meter interval come. Mostly a refresh period apart with a
// few ms of jitter; now and then a refresh that comes late (a busy machine), a read that blocks in
// the kernel for seconds, a tick that comes late, or the whole program stopped for up to ten
// minutes (suspend, SIGSTOP) between its last refresh and its tick, so that the tick runs first
// on waking and the next interval spans the stop.
struct IntervalTiming {
  int64_t refreshGapMs[kRefreshesPerMeterTick];
  int64_t readTakesMs[kRefreshesPerMeterTick];
  int64_t tickDelayMs;
};

class DaySoak {
 public:
  explicit DaySoak(const SoakOptions& options)
      : options_(options),
        machine_(options.seed, options.meterTicks * 9 / 10),
        timing_(options.seed ^ 0x5eedc10cULL),
        window_(options.separators) {
    // A read that blocks returns later: the clock moves on while it runs.
    window_.table->onRead = [this] {
      Advance(readTakesMs_);
      readTakesMs_ = 0;
    };
  }

  SoakResult Run() {
    Start();
    for (int tick = 1; tick <= options_.meterTicks && result_.faults.size() < kFaultsKept; ++tick) {
      MeterInterval(tick);
      // The fake toolkit logs every call; a day of it is not what this run measures.
      window_.toolkit.log.clear();
      if (tick % kMeterTicksPerHour == 0 && options_.onHour) {
        options_.onHour(tick / kMeterTicksPerHour);
      }
    }
    Counts().notSupportedShown = window_.notifier->shown;
    return result_;
  }

 private:
  SoakCounts& Counts() { return result_.counts; }

  void Fault(int tick, const std::string& what) {
    ++result_.faultCount;
    if (result_.faults.size() < kFaultsKept) {
      result_.faults.push_back("meter tick " + std::to_string(tick) + " (" + ClockText(nowMs_) +
                               "): " + what);
    }
  }

  // A handler as the event loop runs it: whatever escapes it would end the program.
  void RunHandler(int tick, const char* name, void (FfrmMain::*handler)()) {
    try {
      (window_.window.*handler)();
    } catch (const ProgramEnded&) {
      Fault(tick, std::string(name) + " ended the program");
    } catch (const std::exception& error) {
      Fault(tick, std::string(name) + " let a failure escape: " + error.what());
    } catch (...) {
      Fault(tick, std::string(name) + " let an unknown failure escape");
    }
  }

  // A total as the window shows it: the count the reader's signed sum holds, bit for bit.
  std::u16string ShownTotalText(int32_t total) const {
    return TotalText(static_cast<uint32_t>(total), options_.separators);
  }

  void ExpectCaption(int tick, ControlId label, const std::u16string& expected,
                     const std::string& context) {
    const std::u16string shown = window_.toolkit.Caption(label);
    if (shown != expected) {
      Fault(tick, std::string(window::ControlName(label)) + " shows \"" + Narrow(shown) +
                      "\", expected \"" + Narrow(expected) + "\" " + context);
    }
  }

  void Start() {
    // Start-up reads twice: once for the first interface's type, once for the first totals.
    window_.table->next.push_back(machine_.Snapshot(ReadReply::kRows));
    window_.table->next.push_back(machine_.Snapshot(ReadReply::kRows));
    RunHandler(0, "Form_Load", &FfrmMain::Form_Load);
    boundary_ = {machine_.TotalReceived(), machine_.TotalSent(), true, nowMs_};
    lastShown_ = boundary_;
    ExpectCaption(0, ControlId::lblRecv, ShownTotalText(boundary_.received), "after start-up");
  }

  void Advance(int64_t ms) {
    nowMs_ += ms;
    window_.toolkit.Advance(std::chrono::milliseconds(ms));
  }

  int64_t Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(timing_() % static_cast<uint64_t>(high - low + 1));
  }
  bool Chance(uint64_t perMillion) { return timing_() % 1'000'000 < perMillion; }

  IntervalTiming PlanTiming() {
    IntervalTiming timing{};
    for (int slot = 0; slot < kRefreshesPerMeterTick; ++slot) {
      timing.refreshGapMs[slot] = stats::kRefreshPeriod.count() + Between(-8, 8);
      if (Chance(1'500)) {
        timing.refreshGapMs[slot] += Between(500, 10'000);
        ++Counts().lateRefreshes;
      }
      if (Chance(1'000)) {
        timing.readTakesMs[slot] = Between(1'000, 5'000);
        ++Counts().blockedReads;
      }
    }
    timing.tickDelayMs = Between(1, 15);
    if (Chance(5'000)) {
      timing.tickDelayMs += Between(500, 10'000);
      ++Counts().lateTicks;
    } else if (Chance(1'000)) {
      timing.tickDelayMs += Between(10'000, 600'000);
      ++Counts().stops;
    }
    return timing;
  }

  ShownTotals Refresh(int tick, int slot, const IntervalTiming& timing, bool& tableChanged) {
    Advance(timing.refreshGapMs[slot]);
    readTakesMs_ = timing.readTakesMs[slot];
    const ReadEvents events = machine_.AdvanceToRead(slot);
    Counts().joins += events.joined ? 1 : 0;
    Counts().leaves += events.left ? 1 : 0;
    Counts().counterWraps += events.countersWrapped;
    Counts().failedReads += events.reply == ReadReply::kFailed ? 1 : 0;
    Counts().notSupportedReads += events.reply == ReadReply::kNotSupported ? 1 : 0;
    Counts().emptyTableReads +=
        events.reply == ReadReply::kRows && machine_.InterfaceCount() == 0 ? 1 : 0;
    tableChanged = tableChanged || events.joined || events.left;

    window_.table->next.push_back(machine_.Snapshot(events.reply));
    const int readsBefore = window_.table->reads;
    const int boxesBefore = window_.notifier->shown;
    RunHandler(tick, "Timer1", &FfrmMain::Timer1_Timer);
    ++Counts().refreshTicks;
    if (window_.table->reads != readsBefore + 1) {
      Fault(tick, "a refresh read the table " + std::to_string(window_.table->reads - readsBefore) +
                      " times");
      window_.table->next.clear();
    }
    const int boxesExpected = events.reply == ReadReply::kNotSupported ? 1 : 0;
    if (window_.notifier->shown - boxesBefore != boxesExpected) {
      Fault(tick, "a refresh told of an unsupported table " +
                      std::to_string(window_.notifier->shown - boxesBefore) + " times");
    }

    ShownTotals shown;
    if (events.reply == ReadReply::kRows) {
      shown = {machine_.TotalReceived(), machine_.TotalSent(), true, nowMs_};
    } else {
      shown = {0, 0, false, nowMs_};
    }
    const std::string context = "after refresh " + std::to_string(slot + 1);
    ExpectCaption(tick, ControlId::lblRecv, ShownTotalText(shown.received), context);
    ExpectCaption(tick, ControlId::lblSent, ShownTotalText(shown.sent), context);
    if (shown.answered && lastShown_.answered &&
        (shown.received < 0) != (lastShown_.received < 0)) {
      ++Counts().totalSignChanges;
    }
    if (shown.answered) {
      lastShown_ = shown;
    }
    return shown;
  }

  // Why the meter cannot show the true traffic of an interval, if it cannot. Only the reads
  // at the two ends of an interval feed its tick (the fourth refresh before the previous tick
  // and the fourth before this one): a read in between that fails blanks the totals for one
  // refresh and changes nothing the tick sees. The excluded intervals are those
  // - whose end reads were not both answered with rows: the totals of the missing read show
  //   empty, and the meter counts an interval that starts or ends at an empty total as no
  //   traffic in that direction (a total of exactly 0 shows empty too, and counts the same);
  // - in which an interface joined or left: its whole counter enters or leaves the sum at
  //   once and counts as traffic, and the traffic it carried while it was there is lost or
  //   added. This holds also for one that joined and left again inside the interval.
  // The rates of such a tick are still checked: against the delta the design derives from the
  // two totals, not against the traffic, where a total that fell counts as no traffic. Every
  // rate is over the time between the two reads.
  void MeterInterval(int tick) {
    machine_.BeginInterval();
    const IntervalTiming timing = PlanTiming();
    bool tableChanged = false;
    int failedInside = 0;
    ShownTotals end;
    for (int slot = 0; slot < kRefreshesPerMeterTick; ++slot) {
      end = Refresh(tick, slot, timing, tableChanged);
      if (slot + 1 < kRefreshesPerMeterTick && !end.answered) {
        ++failedInside;
      }
    }

    const int readsBefore = window_.table->reads;
    const double maxUploadBefore = window_.window.MaxUpload();
    const double maxDownloadBefore = window_.window.MaxDownload();
    Advance(timing.tickDelayMs);
    RunHandler(tick, "Timer2", &FfrmMain::Timer2_Timer);
    ++Counts().meterTicks;
    if (window_.table->reads != readsBefore) {
      Fault(tick, "the meter read the table");
    }

    // An interval longer than 8 s may have carried 2^31 bytes or more, which the difference of
    // two 32-bit totals cannot tell: the meter shows no traffic for it.
    const int64_t elapsedMs = end.readAtMs - boundary_.readAtMs;
    const bool measurable = elapsedMs <= 8'000;
    const bool answered = boundary_.answered && end.answered;
    const bool receivedMeasured = measurable && boundary_.received != 0 && end.received != 0;
    const bool sentMeasured = measurable && boundary_.sent != 0 && end.sent != 0;
    const bool counted = answered && !tableChanged && receivedMeasured && sentMeasured;
    int32_t receivedDelta =
        receivedMeasured ? WrappingDifference(end.received, boundary_.received) : 0;
    int32_t sentDelta = sentMeasured ? WrappingDifference(end.sent, boundary_.sent) : 0;
    for (int32_t* delta : {&receivedDelta, &sentDelta}) {
      if (*delta < 0) {
        ++Counts().totalFalls;
        *delta = 0;
      }
    }
    std::string context;
    if (counted) {
      const Directions traffic = machine_.IntervalTraffic();
      // The true traffic, not the difference of the totals: the two must agree.
      receivedDelta = static_cast<int32_t>(traffic.received);
      sentDelta = static_cast<int32_t>(traffic.sent);
      ++Counts().checkedTicks;
      Counts().failedReadsInsideCheckedIntervals += failedInside;
      const uint64_t larger = std::max(traffic.received, traffic.sent);
      Counts().largestCheckedInterval = std::max(Counts().largestCheckedInterval, larger);
      Counts().edgeBursts += larger >= kEdgeBurst ? 1 : 0;
      context = "for " + std::to_string(traffic.sent) + " bytes sent and " +
                std::to_string(traffic.received) + " received";
    } else if (!measurable) {
      ++Counts().excludedForLength;
      context = "(the interval was too long to be measured)";
    } else {
      const bool forTableChange = answered && tableChanged;
      ++(forTableChange ? Counts().excludedForTableChange : Counts().excludedForReply);
      context = forTableChange ? "(the table changed)" : "(an end of the interval shows no total)";
    }

    Counts().longestIntervalMs = std::max(Counts().longestIntervalMs, elapsedMs);
    const double uploadMbps = MegabitsPerSecond(sentDelta, elapsedMs);
    const double downloadMbps = MegabitsPerSecond(receivedDelta, elapsedMs);
    if (counted) {
      trueMaxUpload_ = std::max(trueMaxUpload_, uploadMbps);
      trueMaxDownload_ = std::max(trueMaxDownload_, downloadMbps);
    }
    maxUpload_ = std::max(maxUpload_, uploadMbps);
    maxDownload_ = std::max(maxDownload_, downloadMbps);
    if (uploadMbps > maxUploadBefore || downloadMbps > maxDownloadBefore) {
      ++Counts().peakRaises;
    }
    if (!counted && ((uploadMbps > trueMaxUpload_ && uploadMbps > maxUploadBefore) ||
                     (downloadMbps > trueMaxDownload_ && downloadMbps > maxDownloadBefore))) {
      ++Counts().peaksLiftedByExcluded;
    }

    if (maxUpload_ > trueMaxUpload_ || maxDownload_ > trueMaxDownload_) {
      ++Counts().ticksWithPeakAboveTrueRates;
    }

    ExpectCaption(tick, ControlId::Label10,
                  RateText(KilobytesPerSecond(sentDelta, elapsedMs), options_.separators), context);
    ExpectCaption(tick, ControlId::Label9,
                  RateText(KilobytesPerSecond(receivedDelta, elapsedMs), options_.separators),
                  context);
    ExpectCaption(tick, ControlId::Label7, RateText(maxUpload_, options_.separators),
                  "(upload peak)");
    ExpectCaption(tick, ControlId::Label8, RateText(maxDownload_, options_.separators),
                  "(download peak)");
    if (window_.window.MaxUpload() != maxUpload_ || window_.window.MaxDownload() != maxDownload_) {
      Fault(tick, "the peaks are " + std::to_string(window_.window.MaxUpload()) + " and " +
                      std::to_string(window_.window.MaxDownload()) + " Mbps, expected " +
                      std::to_string(maxUpload_) + " and " + std::to_string(maxDownload_));
    }
    if (window_.window.MaxUpload() < maxUploadBefore ||
        window_.window.MaxDownload() < maxDownloadBefore) {
      Fault(tick, "a peak shrank");
    }
    ExpectCaption(tick, ControlId::Label5, window_.toolkit.Caption(ControlId::lblRecv),
                  "(the next interval's start)");
    ExpectCaption(tick, ControlId::Label6, window_.toolkit.Caption(ControlId::lblSent),
                  "(the next interval's start)");
    boundary_ = end;
  }

  const SoakOptions& options_;
  SimulatedMachine machine_;
  std::mt19937_64 timing_;
  int64_t nowMs_ = 0;
  int64_t readTakesMs_ = 0;
  WindowHarness window_;
  SoakResult result_;
  ShownTotals boundary_;   // the totals the current interval started from
  ShownTotals lastShown_;  // the latest answered read, for counting sign changes
  double maxUpload_ = 0;
  double maxDownload_ = 0;
  double trueMaxUpload_ = 0;
  double trueMaxDownload_ = 0;
};

}  // namespace

SoakResult RunDaySoak(const SoakOptions& options) {
  return DaySoak(options).Run();
}

}  // namespace tidewatch::reliability
