// The meter over the time its intervals really took: ticks that come late, reads that block,
// a program stopped for seconds or minutes, nested ticks, jitter. The traffic runs at rates
// that change from phase to phase; every rate and peak must be the true traffic between the
// two readings at the ends of its interval, over the time between them, for an interval of up
// to 8 s. A longer one may have carried 2^31 bytes or more, which 32-bit totals cannot tell
// apart from less: it must show no traffic and raise no peak. So must one whose total fell,
// as a link left the table with the bytes it had counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "window_harness.h"

namespace tidewatch::window::testing {
namespace {

using std::chrono::milliseconds;

// The longest interval the meter measures.
constexpr int64_t kLongestMeasuredMs = 8'000;

// Traffic in both directions as rates that hold from a moment on, in bytes per second, whole
// kilobytes so that the counters are whole bytes at every millisecond.
struct RatePhase {
  int64_t fromMs;
  int64_t upBytesPerSecond;
  int64_t downBytesPerSecond;
};

struct Counters {
  int64_t sent = 0;
  int64_t received = 0;
};

// A link that leaves the table at a moment, taking the bytes it had counted with it.
struct Departure {
  int64_t atMs;
  int64_t sent;
  int64_t received;
};

class Traffic {
 public:
  explicit Traffic(std::vector<RatePhase> phases, std::vector<Departure> departures = {},
                   Counters before = {1'000'000, 3'000'000})
      : phases_(std::move(phases)), departures_(std::move(departures)), before_(before) {}

  // The true totals, which 32-bit ones hold modulo 2^32.
  Counters At(int64_t ms) const {
    Counters counters = before_;  // what the links carried before the meter started
    for (size_t i = 0; i < phases_.size() && phases_[i].fromMs < ms; ++i) {
      const int64_t until = i + 1 < phases_.size() ? std::min(ms, phases_[i + 1].fromMs) : ms;
      counters.sent += phases_[i].upBytesPerSecond * (until - phases_[i].fromMs) / 1000;
      counters.received += phases_[i].downBytesPerSecond * (until - phases_[i].fromMs) / 1000;
    }
    for (const Departure& departure : departures_) {
      if (departure.atMs <= ms) {
        counters.sent -= departure.sent;
        counters.received -= departure.received;
      }
    }
    return counters;
  }

 private:
  std::vector<RatePhase> phases_;
  std::vector<Departure> departures_;
  Counters before_;
};

struct Reading {
  int64_t ms;
  Counters counters;
};

// The window on the fake toolkit, its table fed from the traffic at the fake clock's time, and
// the truth: which reading is on screen, which one the meter's interval starts from.
class ClockedMeter {
 public:
  explicit ClockedMeter(Traffic traffic) : traffic_(std::move(traffic)) {
    w.table->onRead = [this] {
      Advance(readTakesMs_);
      readTakesMs_ = 0;
      const Counters counters = traffic_.At(nowMs_);
      w.table->standing = Rows({Row(24, static_cast<uint32_t>(counters.received),
                                    static_cast<uint32_t>(counters.sent))});
      latest_ = {nowMs_, counters};
    };
    w.window.Form_Load();
    shown_ = latest_;
    start_ = shown_;
  }

  // Timer1 at the given time; the read blocks for `readTakesMs` before the kernel answers.
  void Refresh(int64_t atMs, int64_t readTakesMs = 0) {
    SetTime(atMs);
    readTakesMs_ = readTakesMs;
    w.window.Timer1_Timer();
    shown_ = latest_;
  }

  // Timer2 at the given time, checked against the truth.
  void Tick(int64_t atMs, const std::string& what) {
    SetTime(atMs);
    w.window.Timer2_Timer();
    Check(what);
  }

  // Timer2 at the given time with a second tick arriving in its first pass, as when both were
  // waiting after a stop: the nested one measures the interval, the outer one finds the same
  // reading at both ends.
  void TickWithNestedTick(int64_t atMs, const std::string& what) {
    SetTime(atMs);
    w.toolkit.PostBeforePass(w.toolkit.passes + 1, [this, what] {
      w.window.Timer2_Timer();
      Check(what + ", nested tick");
    });
    w.window.Timer2_Timer();
    Check(what + ", outer tick");
  }

  WindowHarness w;

 private:
  void SetTime(int64_t ms) {
    ASSERT_GE(ms, nowMs_) << "the script runs forwards";
    Advance(ms - nowMs_);
  }
  void Advance(int64_t ms) {
    nowMs_ += ms;
    w.toolkit.Advance(milliseconds(ms));
  }

  void Check(const std::string& what) {
    const int64_t elapsedMs = shown_.ms - start_.ms;
    double upKBps = 0;
    double downKBps = 0;
    double upMbps = 0;
    double downMbps = 0;
    if (elapsedMs > 0 && elapsedMs <= kLongestMeasuredMs) {
      // A total that fell carried no traffic.
      const auto up =
          static_cast<double>(std::max<int64_t>(0, shown_.counters.sent - start_.counters.sent));
      const auto down = static_cast<double>(
          std::max<int64_t>(0, shown_.counters.received - start_.counters.received));
      upKBps = up / static_cast<double>(elapsedMs);
      downKBps = down / static_cast<double>(elapsedMs);
      upMbps = up * 8 / (static_cast<double>(elapsedMs) * 1000);
      downMbps = down * 8 / (static_cast<double>(elapsedMs) * 1000);
    }
    maxUp_ = std::max(maxUp_, upMbps);
    maxDown_ = std::max(maxDown_, downMbps);
    EXPECT_EQ(w.Text(kUploadRate), Narrow(RateText(upKBps, kCommaPoint))) << what;
    EXPECT_EQ(w.Text(kDownloadRate), Narrow(RateText(downKBps, kCommaPoint))) << what;
    EXPECT_EQ(w.window.MaxUpload(), maxUp_) << what;
    EXPECT_EQ(w.window.MaxDownload(), maxDown_) << what;
    start_ = shown_;
  }

  Traffic traffic_;
  int64_t nowMs_ = 0;
  int64_t readTakesMs_ = 0;
  Reading latest_;
  Reading shown_;
  Reading start_;
  double maxUp_ = 0;
  double maxDown_ = 0;
};

// Four refreshes and a tick, from `fromMs`, every `stepMs`.
void RunSteady(ClockedMeter& meter, int64_t fromMs, int intervals, const std::string& what) {
  int64_t at = fromMs;
  for (int interval = 0; interval < intervals; ++interval) {
    for (int refresh = 0; refresh < 4; ++refresh) {
      at += 500;
      meter.Refresh(at);
    }
    meter.Tick(at + 1, what + " " + std::to_string(interval));
  }
}

TEST(MeterClock, JitteredTimersGiveTheTrueRates) {
  ClockedMeter meter(Traffic({{0, 485'000, 1'010'000}, {9'000, 12'000, 64'000'000}}));
  // Refreshes up to 9 ms early or late, ticks up to 13 ms off their 2 s, the traffic changing
  // in between; the old reckoning of 2000 ms would be off by up to a percent.
  const int refreshJitter[] = {0, 7, -3, 9, -9, 4, 1, -6};
  const int tickJitter[] = {13, -11, 5, -2, 8, -13};
  int64_t at = 0;
  for (int interval = 0; interval < 6; ++interval) {
    for (int refresh = 0; refresh < 4; ++refresh) {
      meter.Refresh(at + 500 * (refresh + 1) + refreshJitter[(interval * 4 + refresh) % 8]);
    }
    at += 2000;
    meter.Tick(at + 20 + tickJitter[interval], "jittered interval " + std::to_string(interval));
  }
  EXPECT_EQ(meter.w.Text(kDownloadRate), "64,000.0");
  EXPECT_EQ(meter.w.Text(kDownloadPeak), "512.0");
}

TEST(MeterClock, LateTicksDivideByTheTimeTheyReallyTook) {
  ClockedMeter meter(Traffic({{0, 485'000, 1'010'000}}));
  RunSteady(meter, 0, 2, "before");
  // A busy machine: refreshes go on, the tick comes 1 s, then 4 s late.
  int64_t at = 4001;
  for (int refresh = 0; refresh < 6; ++refresh) {
    meter.Refresh(at += 500);
  }
  meter.Tick(at += 3, "1 s late");
  for (int refresh = 0; refresh < 12; ++refresh) {
    meter.Refresh(at += 500);
  }
  meter.Tick(at += 2, "4 s late");
  RunSteady(meter, at, 2, "after");
  // The peaks are the true rate, not the late interval's bytes over 2 s.
  EXPECT_EQ(meter.w.Text(kUploadPeak), "3.9");
  EXPECT_EQ(meter.w.Text(kDownloadPeak), "8.1");
}

TEST(MeterClock, AReadThatBlocksForSecondsCountsItsTime) {
  ClockedMeter meter(Traffic({{0, 250'000, 1'000'000}, {5'000, 1'000'000, 250'000}}));
  RunSteady(meter, 0, 2, "before");
  meter.Refresh(4'500);
  meter.Refresh(5'000, 4'800);  // the kernel answers 4.8 s later, with its counters then
  // An interval that ends at the blocked read: its counters are those of 9.8 s, not of 5 s.
  meter.Tick(9'801, "up to the blocked read");
  meter.Refresh(10'300);
  meter.Tick(10'301, "from the blocked read on");
  RunSteady(meter, 10'301, 2, "after");
  EXPECT_EQ(meter.w.Text(kUploadPeak), "8.0");
  EXPECT_EQ(meter.w.Text(kDownloadPeak), "8.0");
}

TEST(MeterClock, AStopOfMinutesShowsTheTrueRatesAfterwards) {
  ClockedMeter meter(Traffic({{0, 485'000, 1'010'000}}));
  RunSteady(meter, 0, 2, "before");
  meter.Refresh(4'500);
  // Stopped for three minutes under steady traffic. On waking, the tick runs before the next
  // refresh: it still sees the totals read before the stop, and measures up to them.
  meter.Tick(184'500, "first tick after the stop");
  meter.Refresh(184'502);
  meter.Refresh(185'000);
  // This interval spans the stop itself, three minutes: too long to be measured, it shows no
  // traffic, and the next one is measured again.
  meter.Tick(186'000, "second tick after the stop");
  EXPECT_EQ(meter.w.Text(kUploadRate), "0.0");
  EXPECT_EQ(meter.w.Text(kDownloadRate), "0.0");
  RunSteady(meter, 186'000, 2, "after");
  EXPECT_EQ(meter.w.Text(kUploadRate), "485.0");
  EXPECT_EQ(meter.w.Text(kDownloadRate), "1,010.0");
  EXPECT_EQ(meter.w.Text(kUploadPeak), "3.9");
  EXPECT_EQ(meter.w.Text(kDownloadPeak), "8.1");
}

TEST(MeterClock, AStopLongerThanFourPeriodsIsNotMeasured) {
  struct Case {
    const char* what;
    int64_t stopMs;
    int64_t upBytesPerSecond;
    const char* uploadRate;  // of the interval across the stop
  };
  const Case cases[] = {
      {"7 s at 20 MB/s: measured exactly", 7'000, 20'000'000, "20,000.0"},
      {"8 s at 1 MB/s: still measured", 8'000, 1'000'000, "1,000.0"},
      // 2.7e9 bytes: their difference modulo 2^32 would read as -1.59e9, a false rate.
      {"9 s at 300 MB/s: past 2^31 bytes, not measured", 9'000, 300'000'000, "0.0"},
      {"9 s at 1 MB/s: not measured either", 9'000, 1'000'000, "0.0"},
      {"40 s at 60 MB/s", 40'000, 60'000'000, "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClockedMeter meter(Traffic({{0, 40'000, 80'000}, {4'000, c.upBytesPerSecond, 80'000}}));
    RunSteady(meter, 0, 2, "before");
    // Stopped from 4 s on: the first refresh and tick after it come at its end.
    meter.Refresh(4'000 + c.stopMs);
    meter.Tick(4'000 + c.stopMs + 1, "across the stop");
    EXPECT_EQ(meter.w.Text(kUploadRate), c.uploadRate);
    RunSteady(meter, 4'000 + c.stopMs + 1, 1, "after the stop");
    EXPECT_EQ(meter.w.Text(kUploadRate),
              Narrow(RateText(static_cast<double>(c.upBytesPerSecond) / 1000, kCommaPoint)));
  }
}

TEST(MeterClock, ANestedTickWithNoNewReadingShowsNoTraffic) {
  ClockedMeter meter(Traffic({{0, 485'000, 1'010'000}, {4'000, 2'000'000, 1'000}}));
  RunSteady(meter, 0, 1, "before");
  for (int64_t at = 2'500; at <= 6'000; at += 500) {
    meter.Refresh(at);
  }
  // The outer tick finds the reading the nested tick has just copied: no traffic, and the
  // next interval spans from that reading to the next one.
  meter.TickWithNestedTick(6'001, "two ticks at once");
  EXPECT_EQ(meter.w.Text(kUploadRate), "0.0");
  meter.Refresh(6'500);
  meter.Refresh(7'000);
  meter.Tick(7'001, "the tick after");
  EXPECT_EQ(meter.w.Text(kUploadRate), "2,000.0");
  EXPECT_EQ(meter.w.Text(kUploadPeak), "16.0");
}

// A link leaves the table during steady traffic: the interval in which a total fell shows no
// traffic in that direction and raises no peak, and the next one is measured again from the
// lower total, also where the totals wrap past 2^32 around the fall.
TEST(MeterClock, ATotalThatFellIsNoTraffic) {
  constexpr int64_t k2To32 = int64_t{1} << 32;
  // A host that has carried 3 GB each way: its 32-bit totals stand past 2^31.
  constexpr Counters kBusyHost{3'000'000'000, 3'000'000'000};
  struct Case {
    const char* what;
    Departure departure;
    Counters before;
    const char* uploadRate;  // of the interval with the departure
    const char* downloadRate;
  };
  const Case cases[] = {
      {"a link with 400,000,600 bytes sent leaves",
       {4'300, 400'000'600, 0},
       kBusyHost,
       "0.0",
       "1,010.0"},
      {"one with bytes both ways", {4'300, 70'000'000, 9'000'000}, kBusyHost, "0.0", "0.0"},
      // Less than the traffic of the interval: the total still grew, by less than was sent.
      {"one with fewer bytes than the interval carried",
       {4'300, 300'000, 0},
       kBusyHost,
       "335.0",
       "1,010.0"},
      {"a fall of 2^31 - 1 bytes", {4'300, (k2To32 / 2) - 1, 0}, kBusyHost, "0.0", "1,010.0"},
      // Both totals pass 2^32 within the interval, before the link leaves.
      {"the totals wrap past 2^32, then fall",
       {5'900, 2'000'000'000, 1'000'000'000},
       {k2To32 - 2'500'000, k2To32 - 5'000'000},
       "0.0",
       "0.0"},
      // Past 2^32 at the start, below it at the end: as 32-bit totals they grew.
      {"the fall takes the totals back below 2^32",
       {4'300, 3'000'000, 5'000'000},
       {k2To32 - 500'000, k2To32 - 2'000'000},
       "0.0",
       "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClockedMeter meter(Traffic({{0, 485'000, 1'010'000}}, {c.departure}, c.before));
    RunSteady(meter, 0, 3, "across the departure");
    // The intervals are 0-2 s, 2-4 s, 4-6 s: the third holds the departure.
    EXPECT_EQ(meter.w.Text(kUploadRate), c.uploadRate);
    EXPECT_EQ(meter.w.Text(kDownloadRate), c.downloadRate);
    RunSteady(meter, 6'003, 1, "after the departure");
    EXPECT_EQ(meter.w.Text(kUploadRate), "485.0");
    EXPECT_EQ(meter.w.Text(kDownloadRate), "1,010.0");
    EXPECT_EQ(meter.w.Text(kUploadPeak), "3.9");
    EXPECT_EQ(meter.w.Text(kDownloadPeak), "8.1");
  }
}

}  // namespace
}  // namespace tidewatch::window::testing
