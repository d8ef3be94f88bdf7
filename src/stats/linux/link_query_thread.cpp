#include "stats/linux/link_query_thread.h"

#include <iterator>

namespace tidewatch::stats::netlink {

LinkQueryThread::LinkQueryThread(SystemCalls& calls)
    : queries_(calls), thread_([this](const std::stop_token& stop) { Serve(stop); }) {}

// The thread is asked to stop and joined before the rest goes: a query that waits on the
// kernel's lock ends when the lock is let go, and no question after it is asked.
LinkQueryThread::~LinkQueryThread() = default;

void LinkQueryThread::TakeLateAnswers(std::vector<LinkAnswer>& answers) {
  const std::lock_guard lock(mutex_);
  answers.clear();
  TakeAnswersLocked(answers);
}

LinkQueryThread::Outcome LinkQueryThread::Exchange(std::vector<LinkQuestion>& questions,
                                                   std::vector<LinkAnswer>& answers,
                                                   Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  answers.clear();
  TakeAnswersLocked(answers);
  if (state_ == State::kAsked) {
    return Outcome::kBusy;
  }
  if (questions.empty()) {
    return Outcome::kAnswered;
  }
  questions_.swap(questions);  // the caller's storage is reused for the next batch
  questions.clear();
  state_ = State::kAsked;
  changed_.notify_all();
  if (!changed_.wait_until(lock, deadline, [this] { return state_ == State::kAnswered; })) {
    return Outcome::kLate;
  }
  TakeAnswersLocked(answers);
  return Outcome::kAnswered;
}

bool LinkQueryThread::Busy() const {
  const std::lock_guard lock(mutex_);
  return state_ == State::kAsked;
}

size_t LinkQueryThread::BatchRoom() const {
  const std::lock_guard lock(mutex_);
  return questions_.capacity() + answers_.capacity() + servingRoom_;
}

void LinkQueryThread::TakeAnswersLocked(std::vector<LinkAnswer>& answers) {
  if (state_ != State::kAnswered) {
    return;
  }
  answers.insert(answers.end(), std::make_move_iterator(answers_.begin()),
                 std::make_move_iterator(answers_.end()));
  ClearBatch(answers_);
  state_ = State::kIdle;
}

// Runs on the query thread, which alone asks through queries_.
void LinkQueryThread::Serve(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  std::vector<LinkQuestion> questions;
  std::vector<LinkAnswer> answers;
  for (;;) {
    if (!changed_.wait(lock, stop, [this] { return state_ == State::kAsked; })) {
      return;
    }
    questions.swap(questions_);
    lock.unlock();
    for (const LinkQuestion& question : questions) {
      if (stop.stop_requested()) {
        break;
      }
      answers.push_back(queries_.Answer(question));
    }
    ClearBatch(questions);
    lock.lock();
    answers_.swap(answers);
    ClearBatch(answers);  // the buffer the last batch's answers were taken from
    servingRoom_ = questions.capacity() + answers.capacity();
    state_ = State::kAnswered;
    changed_.notify_all();
  }
}

}  // namespace tidewatch::stats::netlink
