#include "stats/linux/netlink_table_source.h"

#include <linux/if.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cerrno>

#include "stats/linux/dump_request.h"
#include "stats/linux/link_row.h"

namespace tidewatch::stats {

namespace netlink {

NetlinkTableSource::NetlinkTableSource(SystemCalls& calls, std::chrono::milliseconds countersBound)
    : calls_(calls),
      requests_(calls, 0),
      notifications_(calls, RTMGRP_LINK),
      countersDumper_(calls, countersBound),
      procCounters_(calls),
      details_(calls),
      waitBound_(countersBound) {}

SnapshotResult NetlinkTableSource::Snapshot(IfRowVisitor& visitor) {
  failure_ = ReadFailure{};
  // What the read waits for (the counters dump, the link details) it waits for within one
  // bound in all.
  const LinkDetails::Clock::time_point deadline = LinkDetails::Clock::now() + waitBound_;
  const SnapshotResult result = Read();
  if (result != SnapshotResult::kRows) {
    Reset();
    return result;
  }
  HandOutRows(visitor, deadline);
  return result;
}

SnapshotResult NetlinkTableSource::Read() {
  if (const OpenResult opened = requests_.Open(failure_); opened != OpenResult::kOpen) {
    return opened == OpenResult::kNotSupported ? SnapshotResult::kNotSupported
                                               : SnapshotResult::kFailed;
  }
  ++readsSinceLinkDump_;
  if (RefillDue()) {
    notifications_.Close();  // the next attempt fills the cache afresh
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    switch (TryRead()) {
      case Attempt::kConsistent:
        failure_ = ReadFailure{};
        return SnapshotResult::kRows;
      case Attempt::kChanged:
        break;
      case Attempt::kFailed:
        return SnapshotResult::kFailed;
    }
  }
  if (!failure_) {
    failure_ = ReadFailure{"the table kept changing during the read"};
  }
  return SnapshotResult::kFailed;
}

NetlinkTableSource::Attempt NetlinkTableSource::TryRead() {
  if (!kernelHasStatsDump_) {
    return TryReadFromFullDump();
  }
  ApplyNotifications();
  if (!notifications_.IsOpen()) {
    if (const Attempt resynced = Resync(); resynced != Attempt::kConsistent) {
      return resynced;
    }
  }
  if (const Attempt counted = DumpCounters(); counted != Attempt::kConsistent) {
    if (counted == Attempt::kFailed && failure_.error == EOPNOTSUPP) {
      // A kernel without the statistics dump refuses every one: the next attempt takes the
      // counters from a full link dump instead, as does every read after it.
      kernelHasStatsDump_ = false;
      notifications_.Close();
      return Attempt::kChanged;
    }
    return counted;
  }
  // A notification now may describe a change made before the counters were read: the rows
  // would mix states. The next attempt reads them again.
  if (ApplyNotifications() || !notifications_.IsOpen()) {
    failure_ = ReadFailure{"links changed while the counters were read"};
    return Attempt::kChanged;
  }
  return CheckMatch();
}

NetlinkTableSource::Attempt NetlinkTableSource::DumpCounters() {
  if (const std::optional<DumpResult> dumped = countersDumper_.Dump(counters_, failure_)) {
    procCounters_.Release();  // the late dump has ended: what the file took goes back
    return AttemptOf(*dumped);
  }
  ++lateCounters_;
  return ReadCountersFromProc();
}

// Links and counters come from the same messages, so they cannot mix states.
NetlinkTableSource::Attempt NetlinkTableSource::TryReadFromFullDump() {
  ++linkDumps_;
  if (const Attempt dumped = RunDump(Dump::kLinksWithCounters); dumped != Attempt::kConsistent) {
    return dumped;
  }
  cache_.Refill(links_);
  return CheckMatch();  // fails only for a dump that holds a link twice
}

// Listens first and dumps second, so that every change after the dump's view of a link comes
// as a notification; one from before it only repeats a state the dump already holds.
NetlinkTableSource::Attempt NetlinkTableSource::Resync() {
  readsSinceLinkDump_ = 1;
  if (const OpenResult opened = notifications_.Open(failure_); opened != OpenResult::kOpen) {
    return Attempt::kFailed;
  }
  ++linkDumps_;
  links_.reserve(cache_.Size());  // at once rather than doubling through the dump
  if (const Attempt dumped = RunDump(Dump::kLinks); dumped != Attempt::kConsistent) {
    // The cache stays in doubt: with the notification socket closed, the next attempt fills
    // it afresh.
    notifications_.Close();
    return dumped;
  }
  cache_.Refill(links_);
  // A refill is rare: its table of links is not kept beside the cache until the next, nor the
  // pages of the receive buffer that its datagrams filled (32 KiB from a few hundred links).
  std::vector<LinkAttributes>().swap(links_);
  requests_.ReleaseBuffer();
  return Attempt::kConsistent;
}

NetlinkTableSource::Attempt NetlinkTableSource::RunDump(Dump what) {
  LinkDumpRequest request = MakeLinkDumpRequest(what == Dump::kLinksWithCounters);
  links_.clear();
  if (what == Dump::kLinksWithCounters) {
    counters_.clear();
  }
  std::vector<LinkCounters>* linkCounters = what == Dump::kLinksWithCounters ? &counters_ : nullptr;
  return AttemptOf(RunDumpRequest(
      requests_, request,
      [&](std::span<const uint8_t> datagram, const ReplyTo& replyTo, ReadFailure& failure) {
        return ParseLinkDatagram(datagram, replyTo, links_, linkCounters, failure);
      },
      failure_));
}

NetlinkTableSource::Attempt NetlinkTableSource::AttemptOf(DumpResult dumped) {
  switch (dumped) {
    case DumpResult::kDone:
      return Attempt::kConsistent;
    case DumpResult::kInterrupted:
      return Attempt::kChanged;
    case DumpResult::kFailed:
      break;
  }
  return Attempt::kFailed;
}

NetlinkTableSource::Attempt NetlinkTableSource::CheckMatch() {
  if (cache_.Matches(counters_)) {
    return Attempt::kConsistent;
  }
  // Counters for a link the cache does not know, or none for one it knows: a notification
  // must have been missed.
  failure_ = ReadFailure{"counters and links disagree"};
  notifications_.Close();
  return Attempt::kChanged;
}

void NetlinkTableSource::HandOutRows(IfRowVisitor& visitor,
                                     LinkDetails::Clock::time_point deadline) {
  details_.BeginSnapshot(LinkDetails::Clock::now());
  // Matches() has made sure every row's link is cached.
  cache_.ForEachMatched(
      counters_, [&](const LinkAttributes& link, const LinkCounters&) { details_.Note(link); });
  details_.Refresh(deadline);
  // The kernel keeps no time of a link's last change, so there is no clock to relate it to.
  visitor.BeginRows(std::nullopt, counters_.size());
  // A row's texts come from its link's cached attributes alone: rows in the order of a cache
  // that did not change since the last table have that table's texts.
  const std::optional<uint64_t> inOrderOf =
      cache_.MatchedInOrder() ? std::optional(cache_.Version()) : std::nullopt;
  const bool sameTexts = handedOut_ > 0 && inOrderOf && handedOutInOrderOf_ == inOrderOf;
  visitor.SnapshotLineage(handedOut_ + 1, sameTexts ? std::optional(handedOut_) : std::nullopt);
  ++handedOut_;
  handedOutInOrderOf_ = inOrderOf;
  linksDown_ = 0;
  size_t position = 0;
  cache_.ForEachMatched(counters_, [&](const LinkAttributes& link, const LinkCounters& counters) {
    linksDown_ += (link.flags & IFF_UP) == 0 ? 1 : 0;
    FillRow(link, counters, details_.Facts(position++), row_, rowTexts_);
    visitor.Row(row_);
  });
  details_.EndSnapshot();
}

bool NetlinkTableSource::RefillDue() const {
  const size_t periods = std::max<size_t>(1, cache_.Size() / kLinksPerRefillPeriod);
  return linksDown_ > 0 &&
         static_cast<size_t>(readsSinceLinkDump_) > periods * kReadsBetweenLinkDumps;
}

void NetlinkTableSource::Reset() {
  requests_.Close();
  countersDumper_.Close();
  notifications_.Close();
  cache_.Clear();
}

}  // namespace netlink

std::unique_ptr<IfTableSource> MakePlatformTableSource() {
  return std::make_unique<netlink::NetlinkTableSource>();
}

}  // namespace tidewatch::stats
