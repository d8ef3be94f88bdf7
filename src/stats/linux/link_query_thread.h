// The questions about links asked on a thread of their own. The speed query waits on the
// kernel's rtnl lock, which another program can hold for long (a namespace of thousands of
// links torn down keeps it for half a second at a time, and one query has taken 0.6 s), so
// the reader hands its questions over and waits for the answers only up to a deadline. A
// batch answered after its deadline is not thrown away, unlike a late counters dump: a link's
// speed or wireless-ness is as true a little later, so the answers wait for the next
// exchange. While a batch is being answered, no other is taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "stats/linux/link_queries.h"
#include "stats/linux/system_calls.h"

namespace tidewatch::stats::netlink {

// The buffers of questions and answers keep their storage for the next batch only up to this
// many entries. The first snapshot of a table asks about every link at once, later ones only
// about the links whose answers aged or changed (about a tenth of them); room for the first,
// in each of the five buffers that take batches in turn, would stay for the meter's life.
inline constexpr size_t kKeptBatchRoom = 256;

template <typename Entry>
void ClearBatch(std::vector<Entry>& batch) {
  if (batch.capacity() > kKeptBatchRoom) {
    std::vector<Entry>().swap(batch);
  } else {
    batch.clear();
  }
}

class LinkQueryThread {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Outcome {
    kAnswered,  // `answers` holds the answers to every question handed over
    kLate,      // the questions were taken, and will be answered at a later exchange
    kBusy,      // an earlier batch is still being answered: the questions were not taken
  };

  explicit LinkQueryThread(SystemCalls& calls);
  ~LinkQueryThread();
  LinkQueryThread(const LinkQueryThread&) = delete;
  LinkQueryThread& operator=(const LinkQueryThread&) = delete;

  // Replaces `answers` with those of a batch that came after its deadline, if there are any;
  // never waits.
  void TakeLateAnswers(std::vector<LinkAnswer>& answers);
  // Replaces `answers` with the late ones, as above; then, unless `questions` is empty or a
  // batch is still being answered, hands the questions over (taking their storage) and waits
  // for their answers until `deadline` at the latest, adding them to `answers`.
  Outcome Exchange(std::vector<LinkQuestion>& questions, std::vector<LinkAnswer>& answers,
                   Clock::time_point deadline);
  // Whether a batch is being answered; for tests.
  bool Busy() const;
  // The entries the thread's buffers have room for; for tests.
  size_t BatchRoom() const;
  const LinkQueries& Queries() const { return queries_; }

 private:
  enum class State { kIdle, kAsked, kAnswered };
  void Serve(const std::stop_token& stop);
  // With mutex_ held.
  void TakeAnswersLocked(std::vector<LinkAnswer>& answers);

  // Touched by the query thread only, but for its counters.
  LinkQueries queries_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  State state_ = State::kIdle;
  std::vector<LinkQuestion> questions_;
  std::vector<LinkAnswer> answers_;
  size_t servingRoom_ = 0;  // of the serving thread's own two buffers, told with mutex_ held
  std::jthread thread_;     // last: starts once the rest is built, and is stopped and joined first
};

}  // namespace tidewatch::stats::netlink
