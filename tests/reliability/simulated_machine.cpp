#include "simulated_machine.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tidewatch::reliability {

namespace {

// Ethernet, wireless, loopback, tunnel, a WWAN modem and a PPP link.
constexpr std::array<uint32_t, 6> kInterfaceTypes = {6, 71, 24, 131, 243, 23};
constexpr int kSlotsPerInterval = 4;
constexpr size_t kMostInterfaces = 10;

}  // namespace

SimulatedMachine::SimulatedMachine(uint64_t seed, int rampIntervals)
    : random_(seed), rampIntervals_(std::max(rampIntervals, 1)) {
  // A loopback, a wired and a wireless link, with counters that have been running a while.
  interfaces_.push_back({nextId_++, 24, 0, 0});
  interfaces_.push_back(
      {nextId_++, 6, static_cast<uint32_t>(random_()), static_cast<uint32_t>(random_())});
  interfaces_.push_back({nextId_++, 71, 4294967295u - static_cast<uint32_t>(Below(1u << 26)),
                         static_cast<uint32_t>(Below(1u << 20))});
}

uint64_t SimulatedMachine::PlanDirection() {
  const uint64_t kind = Below(1000);
  if (kind < 50) {
    return 0;  // nothing moves at all
  }
  if (kind < 700) {
    return Below(2'000'001);
  }
  if (kind < 900) {
    return Below(std::min<uint64_t>(200'000'001, ceiling_ + 1));
  }
  if (kind < 980) {
    return Below(ceiling_ + 1);
  }
  if (kind < 995) {
    return ceiling_ - Below(uint64_t{1} << 24);  // bursts at the edge of what the link can do
  }
  return ceiling_;
}

void SimulatedMachine::BeginInterval() {
  constexpr uint64_t kSlowest = uint64_t{1} << 24;
  const uint64_t progress = static_cast<uint64_t>(std::min(intervals_++, rampIntervals_));
  ceiling_ =
      kSlowest + (kMaxIntervalBytes - kSlowest) * progress / static_cast<uint64_t>(rampIntervals_);
  planned_ = {PlanDirection(), PlanDirection()};
  intervalTraffic_ = {};
}

void SimulatedMachine::Send(uint64_t bytes, bool received, int& wraps) {
  if (interfaces_.empty() || bytes == 0) {
    return;  // with no interface nothing can carry the traffic
  }
  // One busy link carries the bulk; the others share what is left at random.
  const size_t busy = static_cast<size_t>(Below(interfaces_.size()));
  uint64_t left = bytes;
  for (size_t i = 0; i < interfaces_.size() && left > 0; ++i) {
    const size_t which = (busy + i) % interfaces_.size();
    const bool last = i + 1 == interfaces_.size();
    const uint64_t share = last ? left : i == 0 ? left / 2 + Below(left / 2 + 1) : Below(left + 1);
    uint32_t& counter = received ? interfaces_[which].inOctets : interfaces_[which].outOctets;
    const uint32_t before = counter;
    counter = static_cast<uint32_t>(counter + share);  // the platform's counter wraps at 2^32
    if (counter < before) {
      ++wraps;
    }
    left -= share;
  }
  (received ? intervalTraffic_.received : intervalTraffic_.sent) += bytes;
}

void SimulatedMachine::Join() {
  SimInterface joining{nextId_++, kInterfaceTypes[Below(kInterfaceTypes.size())], 0, 0};
  // A new adapter starts from 0, a re-registered one from wherever its driver says, and some
  // are about to wrap.
  switch (Below(3)) {
    case 0:
      break;
    case 1:
      joining.inOctets = static_cast<uint32_t>(random_());
      joining.outOctets = static_cast<uint32_t>(random_());
      break;
    default:
      joining.inOctets = 4294967295u - static_cast<uint32_t>(Below(1u << 24));
      joining.outOctets = 4294967295u - static_cast<uint32_t>(Below(1u << 24));
      break;
  }
  const auto where =
      interfaces_.begin() + static_cast<std::ptrdiff_t>(Below(interfaces_.size() + 1));
  interfaces_.insert(where, joining);
}

void SimulatedMachine::Leave() {
  interfaces_.erase(interfaces_.begin() + static_cast<std::ptrdiff_t>(Below(interfaces_.size())));
}

ReadReply SimulatedMachine::ChooseReply() {
  if (failedReadsToCome_ > 0) {
    --failedReadsToCome_;
    return ReadReply::kFailed;
  }
  if (Chance(50)) {
    failedReadsToCome_ = 4 + static_cast<int>(Below(40));
    return ReadReply::kFailed;
  }
  if (Chance(3000)) {
    return ReadReply::kFailed;
  }
  if (Chance(400)) {
    return ReadReply::kNotSupported;
  }
  return ReadReply::kRows;
}

ReadEvents SimulatedMachine::AdvanceToRead(int slot) {
  ReadEvents events;
  // The planned traffic in four shares, one before each read; the last read gets the rest.
  const bool lastSlot = slot + 1 == kSlotsPerInterval;
  for (const bool received : {true, false}) {
    const uint64_t plan = received ? planned_.received : planned_.sent;
    const uint64_t sentSoFar = received ? intervalTraffic_.received : intervalTraffic_.sent;
    // Traffic that found no interface is gone; the plan only limits what is left.
    const uint64_t remaining = plan - std::min(plan, sentSoFar);
    const uint64_t share = lastSlot ? remaining : Below(remaining / 2 + 1);
    Send(share, received, events.countersWrapped);
  }

  const uint64_t count = interfaces_.size();
  if (count > 0 && Chance(60)) {
    interfaces_.clear();  // the machine undocks or suspends: every adapter goes at once
    events.left = true;
  } else if (count < kMostInterfaces && Chance(2500 - 250 * count)) {
    Join();
    events.joined = true;
  } else if (count > 0 && Chance(300 * count)) {
    Leave();
    events.left = true;
  }
  events.reply = ChooseReply();
  return events;
}

window::testing::ScriptedSnapshot SimulatedMachine::Snapshot(ReadReply reply) const {
  if (reply == ReadReply::kNotSupported) {
    return {stats::SnapshotResult::kNotSupported, {}};
  }
  std::vector<stats::IfRow> rows;
  rows.reserve(interfaces_.size());
  std::transform(interfaces_.begin(), interfaces_.end(), std::back_inserter(rows),
                 [](const SimInterface& link) {
                   stats::IfRow row =
                       window::testing::Row(link.type, link.inOctets, link.outOctets);
                   row.dwIndex = static_cast<uint32_t>(link.id);
                   return row;
                 });
  // A failed read hands out the rows it got before failing, which the reader must drop.
  return {
      reply == ReadReply::kFailed ? stats::SnapshotResult::kFailed : stats::SnapshotResult::kRows,
      std::move(rows)};
}

int32_t SimulatedMachine::TotalReceived() const {
  uint32_t total = 0;
  for (const SimInterface& link : interfaces_) {
    total += link.inOctets;
  }
  return static_cast<int32_t>(total);
}

int32_t SimulatedMachine::TotalSent() const {
  uint32_t total = 0;
  for (const SimInterface& link : interfaces_) {
    total += link.outOctets;
  }
  return static_cast<int32_t>(total);
}

}  // namespace tidewatch::reliability
