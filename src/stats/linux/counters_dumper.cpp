#include "stats/linux/counters_dumper.h"

namespace tidewatch::stats::netlink {

CountersDumper::CountersDumper(SystemCalls& calls, std::chrono::milliseconds bound)
    : bound_(bound), socket_(calls, 0), thread_([this] { Serve(); }) {}

CountersDumper::~CountersDumper() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();  // a late dump ends with the kernel's receive timeout at the latest
}

std::optional<DumpResult> CountersDumper::Dump(std::vector<LinkCounters>& counters,
                                               ReadFailure& failure) {
  std::unique_lock lock(mutex_);
  if (state_ != State::kIdle) {
    return std::nullopt;  // the late dump has not ended yet
  }
  counters_.swap(counters);  // the caller's storage is reused for this dump
  state_ = State::kRequested;
  // Told with the lock free, so that the dump's thread does not wake only to wait for it.
  lock.unlock();
  changed_.notify_all();
  lock.lock();
  if (!changed_.wait_for(lock, bound_, [this] { return state_ == State::kDone; })) {
    state_ = State::kAbandoned;
    return std::nullopt;
  }
  state_ = State::kIdle;
  counters.swap(counters_);
  // What the caller handed over is empty but for the counters it read from elsewhere while a
  // dump was late; the dump's storage is the caller's now, and a second table is not kept.
  std::vector<LinkCounters>().swap(counters_);
  if (result_ == DumpResult::kFailed) {
    failure = failure_;
  }
  return result_;
}

void CountersDumper::Close() {
  const std::lock_guard lock(mutex_);
  if (state_ == State::kIdle) {
    socket_.Close();  // the dump's thread waits for a request meanwhile
  }
}

bool CountersDumper::Busy() const {
  const std::lock_guard lock(mutex_);
  return state_ == State::kRequested || state_ == State::kAbandoned;
}

bool CountersDumper::HoldsTable() const {
  const std::lock_guard lock(mutex_);
  return counters_.capacity() > 0;
}

void CountersDumper::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || state_ == State::kRequested; });
    if (stopping_) {
      return;
    }
    lock.unlock();
    const DumpResult result = RunDump();
    lock.lock();
    result_ = result;
    if (state_ == State::kAbandoned) {
      state_ = State::kIdle;  // its answer is of a moment gone by
      std::vector<LinkCounters>().swap(counters_);
      continue;
    }
    state_ = State::kDone;
    lock.unlock();
    changed_.notify_all();
    lock.lock();
  }
}

// Runs on the dump's thread, which alone touches socket_, counters_ and failure_ meanwhile.
DumpResult CountersDumper::RunDump() {
  failure_ = ReadFailure{};
  counters_.clear();
  StatsDumpRequest request = MakeStatsDumpRequest();
  return RunDumpRequest(
      socket_, request,
      [this](std::span<const uint8_t> datagram, const ReplyTo& replyTo, ReadFailure& failure) {
        return ParseStatsDatagram(datagram, replyTo, counters_, failure);
      },
      failure_);
}

}  // namespace tidewatch::stats::netlink
