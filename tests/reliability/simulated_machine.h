// A machine whose interface table the soak scripts read by read: interfaces that join and
// leave, 32-bit octet counters that wrap, traffic in calm stretches and in bursts, and replies
// that fail or say the table is not supported. Everything follows from one seed, so a run can
// be repeated exactly.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "scripted_table_source.h"

namespace tidewatch::reliability {

// The most one direction may carry in one meter interval: the meter holds a delta as a signed
// 32-bit number, so 2^31 - 1 is the largest interval it can show truly.
inline constexpr uint64_t kMaxIntervalBytes = 2147483647;

struct SimInterface {
  uint64_t id = 0;  // never reused: a link that leaves and comes back is a new interface
  uint32_t type = 0;
  uint32_t inOctets = 0;
  uint32_t outOctets = 0;
};

// Both directions of something: bytes of an interval, totals of a read.
struct Directions {
  uint64_t received = 0;
  uint64_t sent = 0;
};

enum class ReadReply { kRows, kFailed, kNotSupported };

// What happened to the table just before one read.
struct ReadEvents {
  bool joined = false;
  bool left = false;
  ReadReply reply = ReadReply::kRows;
  int countersWrapped = 0;  // interfaces whose counter passed 2^32 since the previous read
};

class SimulatedMachine {
 public:
  // The largest interval the machine carries grows from 2^24 bytes to kMaxIntervalBytes over
  // `rampIntervals`, as a faster link would, so that the peaks keep rising; then it stays.
  SimulatedMachine(uint64_t seed, int rampIntervals);

  // Plans the traffic of the coming meter interval, in both directions.
  void BeginInterval();
  // Moves the table on to the next read (`slot` 0 to 3 of the interval): sends the slot's
  // share of the planned traffic, perhaps lets an interface join or leave, and decides how the
  // read is answered.
  ReadEvents AdvanceToRead(int slot);
  // The snapshot the read gets, from the table as it stands.
  window::testing::ScriptedSnapshot Snapshot(ReadReply reply) const;

  // The bytes the interfaces carried since BeginInterval.
  Directions IntervalTraffic() const { return intervalTraffic_; }
  Directions PlannedTraffic() const { return planned_; }
  // The totals as the reader must form them: the rows' counters added modulo 2^32, in their
  // signed reading.
  int32_t TotalReceived() const;
  int32_t TotalSent() const;
  size_t InterfaceCount() const { return interfaces_.size(); }

 private:
  uint64_t Below(uint64_t bound) { return random_() % bound; }
  bool Chance(uint64_t perMillion) { return Below(1'000'000) < perMillion; }
  uint64_t PlanDirection();
  void Send(uint64_t bytes, bool received, int& wraps);
  void Join();
  void Leave();
  ReadReply ChooseReply();

  std::mt19937_64 random_;
  int rampIntervals_;
  int intervals_ = 0;
  uint64_t ceiling_ = 0;
  std::vector<SimInterface> interfaces_;
  uint64_t nextId_ = 1;
  Directions planned_;
  Directions intervalTraffic_;
  int failedReadsToCome_ = 0;  // a stretch of failing replies, as when the kernel is busy
};

}  // namespace tidewatch::reliability
