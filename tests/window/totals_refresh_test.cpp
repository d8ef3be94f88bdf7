// Timer1's refresh: one table read between its passes, both totals written together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "window_harness.h"

namespace tidewatch::window::testing {
namespace {

using ::testing::ElementsAre;

class TotalsRefresh : public ::testing::Test {
 protected:
  TotalsRefresh() {
    w.table->standing = Rows({Row(6, 1000, 5)});
    w.window.Form_Load();
    w.table->standing = Rows({Row(6, 1000000, 2147483647u), Row(24, 234567, 0)});
  }

  WindowHarness w;
  FakeToolkit& fake = w.toolkit;
};

TEST_F(TotalsRefresh, PassesAroundOneReadAndBothWritesTogether) {
  const size_t start = fake.log.size();
  w.window.Timer1_Timer();
  EXPECT_THAT(fake.LogSince(start),
              ElementsAre("pass 8", "pass 9", "read", "pass 10", "set lblRecv 1,234,567",
                          "set lblSent 2,147,483,647", "pass 11", "pass 12", "pass 13", "pass 14"));
}

TEST_F(TotalsRefresh, FailedReadBlanksBothTotals) {
  w.table->standing = {stats::SnapshotResult::kFailed, {}};
  w.window.Timer1_Timer();
  EXPECT_EQ(w.Text(ControlId::lblRecv), "");
  EXPECT_EQ(w.Text(ControlId::lblSent), "");
}

TEST_F(TotalsRefresh, TotalsPastTheSignBitShowAsTheCountsTheyAre) {
  // The reader holds these sums as negative signed numbers; a byte count shows no minus.
  struct Case {
    const char* what;
    std::vector<stats::IfRow> rows;
    const char* received;
    const char* sent;
  };
  const Case cases[] = {
      {"one row at 2^31 and at 2^32 - 5000",
       {Row(6, 4294962296u, 0x80000000u)},
       "4,294,962,296",
       "2,147,483,648"},
      {"rows of 2^30 + 2^29 and 2^30 summed past 2^31",
       {Row(6, 0x60000000u, 0x40000000u), Row(24, 0x40000000u, 0x60000000u)},
       "2,684,354,560",
       "2,684,354,560"},
      {"rows whose sum passes 2^32 wrap to the count modulo 2^32",
       {Row(6, 0xFFFFFFFFu, 0xC0000000u), Row(24, 1001u, 0x40000000u)},
       "1,000",
       ""},
  };
  for (const Case& c : cases) {
    w.table->standing = Rows(c.rows);
    w.window.Timer1_Timer();
    EXPECT_EQ(w.Text(ControlId::lblRecv), c.received) << c.what;
    EXPECT_EQ(w.Text(ControlId::lblSent), c.sent) << c.what;
  }
}

TEST_F(TotalsRefresh, RefreshNestedBeforeTheWritesLeavesTheLatestSnapshotShown) {
  w.table->next = {Rows({Row(6, 100, 100)}), Rows({Row(6, 200, 300)})};
  // The outer refresh reads after its second pass; a tick that arrives for its third pass
  // reads again, and the outer refresh then writes the totals of that newer read.
  fake.PostBeforePass(fake.passes + 3, w.Timer1Tick());
  w.window.Timer1_Timer();
  EXPECT_EQ(w.table->reads, 4);
  EXPECT_EQ(w.Text(ControlId::lblRecv), "200");
  EXPECT_EQ(w.Text(ControlId::lblSent), "300");
}

TEST(TotalsRefreshWithoutReader, LeavesTheLabelsAsTheyAre) {
  WindowHarness w;
  w.failingReaderCreations = 1;
  w.readerFailure = std::make_exception_ptr(std::runtime_error("no reader"));
  w.toolkit.answers = {MessageResult::kAbort};
  w.window.Form_Load();
  w.toolkit.SetCaption(ControlId::lblRecv, u"17");

  const size_t start = w.toolkit.log.size();
  w.window.Timer1_Timer();
  EXPECT_THAT(w.toolkit.LogSince(start), ElementsAre("pass 1", "pass 2"));
  EXPECT_EQ(w.Text(ControlId::lblRecv), "17");
  EXPECT_EQ(w.Text(ControlId::lblSent), "");
}

}  // namespace
}  // namespace tidewatch::window::testing
