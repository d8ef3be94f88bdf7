// Timer2's meter: rates and peaks from the totals on screen and the previous totals kept in
// Label5 and Label6.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "window_harness.h"

namespace tidewatch::window::testing {
namespace {

using ::testing::ElementsAre;

// Timer2's passes, by the step of the handler that makes them.
constexpr int kPassOfStep4 = 2;
// Pass 3 is the last one before Label10 is set. The tick has taken its totals by then, so an event
// run here can no longer change the rates.
constexpr int kPassOfStep7 = 3;
constexpr int kPassOfStep10 = 4;

// Caption texts, written with the separators of the test's window. An empty text at one end leaves
// the interval unmeasured, while "0" counts as a real zero.
struct Totals {
  const char16_t* previousSent;
  const char16_t* sent;
  const char16_t* previousReceived;
  const char16_t* received;
};

void ShowTotals(FakeToolkit& fake, const Totals& totals) {
  fake.SetCaption(kPreviousSent, totals.previousSent);
  fake.SetCaption(kSentTotal, totals.sent);
  fake.SetCaption(kPreviousReceived, totals.previousReceived);
  fake.SetCaption(kReceivedTotal, totals.received);
}

// Both totals are copied after all the figures are set, with no pass between the two copies, so no
// event can come between them. The 2,000 bytes sent make only 0.008 million bits per second, so
// the peak shows 0.0.
TEST(Meter, StepsAndPassesInOrder) {
  WindowHarness w;
  ShowTotals(w.toolkit, {u"1,000", u"3,000", u"2,000", u"6,000"});
  const size_t start = w.toolkit.log.size();
  w.window.Timer2_Timer();
  EXPECT_THAT(
      w.toolkit.LogSince(start),
      ElementsAre("pass 1", "pass 2", "pass 3", "set Label10 1.0", "pass 4", "set Label7 0.0",
                  "pass 5", "set Label9 2.0", "pass 6", "pass 7", "set Label8 0.0", "pass 8",
                  "set Label5 6,000", "set Label6 3,000", "pass 9"));
}

// Rates are in KB/sec of 1000 bytes, peaks in millions of bits per second: 3,000,000 bytes in 2 s
// give 1,500.0 and 12.0.
struct MeterCase {
  const char* what;
  RegionalSeparators separators;
  Totals totals;
  const char* uploadRate;
  const char* uploadPeak;
  const char* downloadRate;
  const char* downloadPeak;
};

TEST(Meter, FirstTickRatesAndPeaks) {
  const MeterCase cases[] = {
      {"3,000,000 bytes sent",
       kCommaPoint,
       {u"1,000,000", u"4,000,000", u"5", u"5"},
       "1,500.0",
       "12.0",
       "0.0",
       "0.0"},
      {"the same under point/comma",
       kPointComma,
       {u"1.000.000", u"4.000.000", u"5", u"5"},
       "1.500,0",
       "12,0",
       "0,0",
       "0,0"},
      {"1,000,000 bytes received",
       kCommaPoint,
       {u"", u"", u"1,000", u"1,001,000"},
       "0.0",
       "0.0",
       "500.0",
       "4.0"},
      {"1000 KB/sec shows grouped",
       kCommaPoint,
       {u"0", u"2,000,000", u"", u""},
       "1,000.0",
       "8.0",
       "0.0",
       "0.0"},
      {"no traffic",
       kCommaPoint,
       {u"7,000", u"7,000", u"9,000", u"9,000"},
       "0.0",
       "0.0",
       "0.0",
       "0.0"},
      {"all totals zero, shown empty",
       kCommaPoint,
       {u"", u"", u"", u""},
       "0.0",
       "0.0",
       "0.0",
       "0.0"},
      {"unseeded previous totals",
       kCommaPoint,
       {u"0", u"3,000,000", u"0", u"1,000"},
       "1,500.0",
       "12.0",
       "0.5",
       "0.0"},
      // A link left the table or its counters started again: no traffic, and no peak.
      {"a total went down",
       kCommaPoint,
       {u"5,000", u"4,000", u"3,000", u"1"},
       "0.0",
       "0.0",
       "0.0",
       "0.0"},
      {"a total went down by 400,000,500 while the other grew",
       kCommaPoint,
       {u"400,000,600", u"100", u"1,000", u"2,001,000"},
       "0.0",
       "0.0",
       "1,000.0",
       "8.0"},
      // Below zero modulo 2^32: larger as a plain number, yet a fall of 2,296 bytes.
      {"a total went down past 0",
       kCommaPoint,
       {u"", u"", u"1,000", u"4,294,967,000"},
       "0.0",
       "0.0",
       "0.0",
       "0.0"},
      {"the same under point/comma",
       kPointComma,
       {u"1.000", u"4.294.967.000", u"", u""},
       "0,0",
       "0,0",
       "0,0",
       "0,0"},
      // Where a wrap ends and a fall begins: 2^31 - 1 bytes on is traffic, 2^31 on is a fall.
      {"2^31 - 1 bytes in one interval",
       kCommaPoint,
       {u"1", u"2,147,483,648", u"", u""},
       "1,073,741.8",
       "8,589.9",
       "0.0",
       "0.0"},
      {"2^31 bytes on: a fall",
       kCommaPoint,
       {u"1", u"2,147,483,649", u"", u""},
       "0.0",
       "0.0",
       "0.0",
       "0.0"},
      // A failed read shows empty totals; an interval that ends or starts at one was not
      // measured, and must not count a whole total as traffic.
      {"the read at the end of the interval failed",
       kCommaPoint,
       {u"5,000", u"", u"9,000", u""},
       "0.0",
       "0.0",
       "0.0",
       "0.0"},
      {"the read at the start of the interval failed",
       kCommaPoint,
       {u"", u"2,000,000,000", u"", u"4,294,966,296"},
       "0.0",
       "0.0",
       "0.0",
       "0.0"},
      {"sent total crosses 2^31",
       kCommaPoint,
       {u"2,147,000,000", u"2,147,500,000", u"", u""},
       "250.0",
       "2.0",
       "0.0",
       "0.0"},
      {"received total wraps from near 2^32 over 0",
       kCommaPoint,
       {u"", u"", u"4,294,000,000", u"1,032,704"},
       "0.0",
       "0.0",
       "1,000.0",
       "8.0"},
      {"the same under point/comma, wrapping at 2^32",
       kPointComma,
       {u"4.294.967.295", u"1.999.999", u"", u""},
       "1.000,0",
       "8,0",
       "0,0",
       "0,0"},
      // 2^32 - 1 bytes on is one byte back modulo 2^32: a fall, no traffic. The meter never
      // measures an interval long enough to carry 2^31 bytes or more.
      {"the whole 32-bit range in one interval",
       kCommaPoint,
       {u"2,147,483,648", u"2,147,483,647", u"", u""},
       "0.0",
       "0.0",
       "0.0",
       "0.0"},
  };
  for (const auto& c : cases) {
    WindowHarness w(c.separators);
    ShowTotals(w.toolkit, c.totals);
    w.window.Timer2_Timer();
    EXPECT_EQ(w.Text(kUploadRate), c.uploadRate) << c.what;
    EXPECT_EQ(w.Text(kUploadPeak), c.uploadPeak) << c.what;
    EXPECT_EQ(w.Text(kDownloadRate), c.downloadRate) << c.what;
    EXPECT_EQ(w.Text(kDownloadPeak), c.downloadPeak) << c.what;
    // The next interval starts from the totals as shown, copied as text.
    EXPECT_EQ(w.toolkit.Caption(kPreviousSent), c.totals.sent) << c.what;
    EXPECT_EQ(w.toolkit.Caption(kPreviousReceived), c.totals.received) << c.what;
  }
}

TEST(Meter, PeaksOnlyGrow) {
  WindowHarness w;
  ShowTotals(w.toolkit, {u"1,000,000", u"4,000,000", u"0", u"2,000,000"});
  w.window.Timer2_Timer();
  EXPECT_EQ(w.window.MaxUpload(), 12);
  EXPECT_EQ(w.window.MaxDownload(), 8);

  // Less traffic up, a fall down: the rate up shows, none down, both peaks stay.
  w.toolkit.SetCaption(kSentTotal, u"5,000,000");
  w.toolkit.SetCaption(kReceivedTotal, u"1,000,000");
  w.window.Timer2_Timer();
  EXPECT_EQ(w.Text(kUploadRate), "500.0");
  EXPECT_EQ(w.Text(kUploadPeak), "12.0");
  EXPECT_EQ(w.Text(kDownloadRate), "0.0");
  EXPECT_EQ(w.Text(kDownloadPeak), "8.0");
  EXPECT_EQ(w.window.MaxUpload(), 12);
  EXPECT_EQ(w.window.MaxDownload(), 8);

  // More traffic than ever: the peaks follow, down measured from the lower total.
  w.toolkit.SetCaption(kSentTotal, u"10,000,000");
  w.toolkit.SetCaption(kReceivedTotal, u"4,000,000");
  w.window.Timer2_Timer();
  EXPECT_EQ(w.Text(kUploadPeak), "20.0");
  EXPECT_EQ(w.Text(kDownloadRate), "1,500.0");
  EXPECT_EQ(w.Text(kDownloadPeak), "12.0");
}

TEST(Meter, FailedTickIsDroppedAndTheNextOneWorks) {
  WindowHarness w;
  ShowTotals(w.toolkit, {u"Sent:", u"3,000", u"1,000", u"2,000"});
  const size_t start = w.toolkit.log.size();
  w.window.Timer2_Timer();
  EXPECT_THAT(w.toolkit.LogSince(start), ElementsAre("pass 1"));
  EXPECT_EQ(w.Text(kUploadRate), "0,0");
  EXPECT_EQ(w.Text(kPreviousSent), "Sent:");

  w.toolkit.SetCaption(kPreviousSent, u"1,000");
  w.window.Timer2_Timer();
  EXPECT_EQ(w.Text(kUploadRate), "1.0");
  EXPECT_EQ(w.Text(kDownloadRate), "0.5");
}

// One failed read of the table between good ones, through the real reader and refresh: the
// two intervals that touch it show no traffic, and the peaks keep the true figures.
TEST(Meter, AFailedReadRaisesNoFalsePeak) {
  WindowHarness w;
  w.table->standing = Rows({Row(6, 1'000'000'000, 2'000'000'000)});
  w.window.Form_Load();
  const auto meterInterval = [&](uint32_t received, uint32_t sent, bool lastReadFails) {
    w.table->standing = Rows({Row(6, received, sent)});
    for (int refresh = 0; refresh < 4; ++refresh) {
      w.toolkit.Advance(std::chrono::milliseconds(500));
      if (lastReadFails && refresh == 3) {
        w.table->standing.result = stats::SnapshotResult::kFailed;
      }
      w.window.Timer1_Timer();
    }
    w.window.Timer2_Timer();
  };

  meterInterval(1'000'020'000, 2'000'040'000, false);
  EXPECT_EQ(w.Text(kDownloadRate), "10.0");
  EXPECT_EQ(w.Text(kUploadRate), "20.0");
  meterInterval(1'000'040'000, 2'000'080'000, true);
  EXPECT_EQ(w.Text(kReceivedTotal), "");
  EXPECT_EQ(w.Text(kDownloadRate), "0.0");
  meterInterval(1'000'060'000, 2'000'120'000, false);
  EXPECT_EQ(w.Text(kUploadRate), "0.0");
  meterInterval(1'000'080'000, 2'000'160'000, false);
  EXPECT_EQ(w.Text(kDownloadRate), "10.0");
  EXPECT_EQ(w.Text(kUploadRate), "20.0");
  EXPECT_EQ(w.Text(kDownloadPeak), "0.1");
  EXPECT_EQ(w.Text(kUploadPeak), "0.2");
}

// Start-up seeds Label5/Label6 with 1,000,000 sent; the next read shows 4,000,000.
class MeterWithRefresh : public ::testing::Test {
 protected:
  MeterWithRefresh() {
    w.table->standing = Rows({Row(6, 0, 1000000)});
    w.window.Form_Load();
    // Nothing reads this table until Timer1 runs, so the moment of the refresh decides when
    // 4,000,000 appears.
    w.table->standing = Rows({Row(6, 0, 4000000)});
  }

  // Passes are counted over the whole run, so the tick's own pass number is added to those already
  // made. The clock moves first, so a refresh inside the tick reads 2000 ms after start-up did.
  void TickWithRefreshInPass(int timer2Pass) {
    w.toolkit.Advance(std::chrono::milliseconds(2000));
    w.toolkit.PostBeforePass(w.toolkit.passes + timer2Pass, w.Timer1Tick());
    w.window.Timer2_Timer();
  }

  WindowHarness w;
};

TEST_F(MeterWithRefresh, RefreshBeforeStep7CountsInTheDeltas) {
  TickWithRefreshInPass(kPassOfStep4);
  EXPECT_EQ(w.Text(kUploadRate), "1,500.0");
  EXPECT_EQ(w.Text(kUploadPeak), "12.0");
  EXPECT_EQ(w.Text(kPreviousSent), "4,000,000");
}

TEST_F(MeterWithRefresh, RefreshFromStep7OnIsCopiedButCountedInNoInterval) {
  TickWithRefreshInPass(kPassOfStep7);
  EXPECT_EQ(w.Text(kUploadRate), "0.0");
  EXPECT_EQ(w.Text(kPreviousSent), "4,000,000");

  w.window.Timer2_Timer();
  EXPECT_EQ(w.Text(kUploadRate), "0.0");
  EXPECT_EQ(w.window.MaxUpload(), 0);
}

TEST_F(MeterWithRefresh, ExitInsideANestedRefreshStopsEveryHandler) {
  const int timer2Start = w.toolkit.passes;
  w.toolkit.PostBeforePass(timer2Start + kPassOfStep4, w.Timer1Tick());
  // The nested refresh's first pass is the one right after Timer2's second.
  w.toolkit.PostBeforePass(timer2Start + kPassOfStep4 + 1, w.ExitClick());
  w.toolkit.PostBeforePass(timer2Start + kPassOfStep4 + 1, [&] { w.toolkit.Note("late"); });
  const size_t start = w.toolkit.log.size();
  EXPECT_THROW(w.window.Timer2_Timer(), ProgramEnded);
  EXPECT_THAT(w.toolkit.LogSince(start),
              ElementsAre("pass " + std::to_string(timer2Start + 1),
                          "pass " + std::to_string(timer2Start + 2), "timer1",
                          "pass " + std::to_string(timer2Start + 3), "end"));
  EXPECT_EQ(w.Text(kUploadRate), "0,0");
  EXPECT_EQ(w.Text(kPreviousSent), "1,000,000");
}

TEST_F(MeterWithRefresh, ExitInALaterPassLeavesTheStepsBeforeIt) {
  w.toolkit.PostBeforePass(w.toolkit.passes + kPassOfStep10, w.ExitClick());
  EXPECT_THROW(w.window.Timer2_Timer(), ProgramEnded);
  EXPECT_EQ(w.toolkit.log.back(), "end");
  EXPECT_EQ(w.Text(kUploadRate), "0.0");
  EXPECT_EQ(w.Text(kUploadPeak), "0,0");
}

}  // namespace
}  // namespace tidewatch::window::testing
