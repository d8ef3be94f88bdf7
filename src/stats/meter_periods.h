// The meter's two periods, as its window's timers run them: every refresh period the totals are
// read from the interface table, every meter period the rates and peaks are formed from them.
// The layout table gives its timers these intervals; they are kept with the statistics, which
// the window builds on, because a table source counts its reads and bounds its waits against
// the same refresh.
#pragma once

#include <chrono>

namespace tidewatch::stats {

inline constexpr std::chrono::milliseconds kRefreshPeriod{500};  // Timer1
inline constexpr std::chrono::milliseconds kMeterPeriod{2000};   // Timer2

}  // namespace tidewatch::stats
