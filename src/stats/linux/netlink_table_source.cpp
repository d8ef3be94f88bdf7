#include "stats/linux/netlink_table_source.h"

#include <linux/if.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cerrno>

#include "stats/linux/link_row.h"
#include "stats/linux/proc_net_dev_parser.h"

namespace tidewatch::stats {

namespace netlink {

namespace {

// A link dump, without counters on request: the kernel then skips gathering them (and the
// per-device IPv6 statistics), the larger part of a full dump's cost. Kernels that do not
// know the flag send them anyway.
struct LinkDumpRequest {
  nlmsghdr header;
  ifinfomsg info;
  rtattr maskHeader;
  uint32_t mask;
};

template <typename Request>
void SetDumpHeader(Request& request, uint16_t type) {
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
}

LinkDumpRequest MakeLinkDumpRequest(bool withCounters) {
  LinkDumpRequest request{};
  SetDumpHeader(request, RTM_GETLINK);
  request.info.ifi_family = AF_UNSPEC;
  request.maskHeader.rta_len = RTA_LENGTH(sizeof request.mask);
  request.maskHeader.rta_type = IFLA_EXT_MASK;
  request.mask = withCounters ? 0 : RTEXT_FILTER_SKIP_STATS;
  return request;
}

template <typename Request>
std::span<uint8_t> BytesOf(Request& request) {
  return std::span<uint8_t>(reinterpret_cast<uint8_t*>(&request), sizeof request);
}

}  // namespace

NetlinkTableSource::NetlinkTableSource(SystemCalls& calls, std::chrono::milliseconds countersBound)
    : calls_(calls),
      requests_(calls, 0),
      notifications_(calls, RTMGRP_LINK),
      countersDumper_(calls, countersBound),
      details_(calls) {}

SnapshotResult NetlinkTableSource::Snapshot(IfRowVisitor& visitor) {
  failure_ = ReadFailure{};
  const SnapshotResult result = Read();
  if (result != SnapshotResult::kRows) {
    Reset();
    return result;
  }
  HandOutRows(visitor);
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
  switch (countersDumper_.Dump(counters_, failure_)) {
    case CountersDumper::Result::kDone:
      return Attempt::kConsistent;
    case CountersDumper::Result::kInterrupted:
      return Attempt::kChanged;
    case CountersDumper::Result::kFailed:
      return Attempt::kFailed;
    case CountersDumper::Result::kLate:
      break;
  }
  ++lateCounters_;
  return ReadCountersFromProc();
}

// The file names links, the counters dump gives indexes: the cache maps the one to the other,
// and the notifications read after these counters tell whether it still held.
NetlinkTableSource::Attempt NetlinkTableSource::ReadCountersFromProc() {
  static constexpr char kPath[] = "/proc/net/dev";
  static constexpr size_t kMaxText = 64 * 1024 * 1024;
  procText_.resize(std::max<size_t>(procText_.size(), 64 * 1024));
  ssize_t got = 0;
  for (;;) {
    got = calls_.ReadFile(kPath, procText_.data(), procText_.size());
    if (got < 0 || static_cast<size_t>(got) < procText_.size() || procText_.size() >= kMaxText) {
      break;
    }
    procText_.resize(procText_.size() * 2);  // it may hold more than was read
  }
  if (got < 0 || static_cast<size_t>(got) >= procText_.size()) {
    failure_ = ReadFailure{"read /proc/net/dev", got < 0 ? errno : 0};
    return Attempt::kFailed;
  }
  indexByName_.clear();
  cache_.ForEach([this](const LinkAttributes& link) {
    indexByName_.emplace(std::string(link.name.begin(), link.name.begin() + link.nameLength),
                         link.index);
  });
  counters_.clear();
  const bool parsed = ParseProcNetDev(
      std::string_view(procText_.data(), static_cast<size_t>(got)),
      [this](std::string_view name) -> std::optional<uint32_t> {
        const auto found = indexByName_.find(std::string(name));
        return found == indexByName_.end() ? std::nullopt : std::optional(found->second);
      },
      counters_);
  if (!parsed) {
    // A link the cache does not know by that name: a notification must have been missed.
    failure_ = ReadFailure{"counters and links disagree"};
    notifications_.Close();
    return Attempt::kChanged;
  }
  // Rows come in the kernel's ifindex order, as the counters dump gives them.
  std::sort(counters_.begin(), counters_.end(),
            [](const LinkCounters& a, const LinkCounters& b) { return a.index < b.index; });
  return Attempt::kConsistent;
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
  // A refill is rare: its table of links is not kept beside the cache until the next.
  std::vector<LinkAttributes>().swap(links_);
  return Attempt::kConsistent;
}

NetlinkTableSource::Attempt NetlinkTableSource::RunDump(Dump what) {
  if (const OpenResult opened = requests_.Open(failure_); opened != OpenResult::kOpen) {
    return Attempt::kFailed;
  }
  LinkDumpRequest linkRequest = MakeLinkDumpRequest(what == Dump::kLinksWithCounters);
  links_.clear();
  if (what == Dump::kLinksWithCounters) {
    counters_.clear();
  }
  std::vector<LinkCounters>* linkCounters = what == Dump::kLinksWithCounters ? &counters_ : nullptr;
  const DatagramResult result = requests_.Dump(
      BytesOf(linkRequest),
      [&](std::span<const uint8_t> datagram, const ReplyTo& replyTo, ReadFailure& failure) {
        return ParseLinkDatagram(datagram, replyTo, links_, linkCounters, failure);
      },
      failure_);
  switch (result) {
    case DatagramResult::kDone:
      return Attempt::kConsistent;
    case DatagramResult::kInterrupted:
      return Attempt::kChanged;
    default:
      return Attempt::kFailed;
  }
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

bool NetlinkTableSource::ApplyNotifications() {
  bool changed = false;
  while (notifications_.IsOpen()) {
    std::span<const uint8_t> datagram;
    ReadFailure failure;
    const ReceiveResult received = notifications_.Receive(false, datagram, failure);
    if (received == ReceiveResult::kNone) {
      break;
    }
    const bool usable = received == ReceiveResult::kDatagram &&
                        ForEachMessage(
                            datagram, nullptr,
                            [&](uint16_t type, std::span<const uint8_t> body) {
                              const Applied applied = ApplyNotification(type, body);
                              changed = changed || applied == Applied::kChanged;
                              return applied != Applied::kRejected;
                            },
                            failure) == DatagramResult::kMore;
    if (!usable) {
      // Lost or unreadable notifications: the cache can no longer be trusted. A new socket
      // starts with an empty queue, and the link dump that follows it fills the cache afresh.
      notifications_.Close();
      changed = true;
    }
  }
  return changed;
}

NetlinkTableSource::Applied NetlinkTableSource::ApplyNotification(uint16_t type,
                                                                  std::span<const uint8_t> body) {
  if (type != RTM_NEWLINK && type != RTM_DELLINK) {
    return Applied::kRejected;
  }
  const int family = LinkMessageFamily(body);
  if (family != AF_UNSPEC) {
    // Per-protocol news about a link (IPv6, bridge ports); its own state comes as AF_UNSPEC.
    return family >= 0 ? Applied::kSame : Applied::kRejected;
  }
  if (!ParseLinkMessage(body, scratch_)) {
    return Applied::kRejected;
  }
  if (type == RTM_DELLINK) {
    return cache_.Remove(scratch_.index) ? Applied::kChanged : Applied::kSame;
  }
  // A message that lacks what every full description of a link carries (a wireless event
  // names only the link) cannot replace what the cache holds.
  if (!scratch_.hasMtu || !scratch_.hasOperState) {
    return Applied::kRejected;
  }
  return cache_.Update(scratch_) ? Applied::kChanged : Applied::kSame;
}

void NetlinkTableSource::HandOutRows(IfRowVisitor& visitor) {
  // The kernel keeps no time of a link's last change, so there is no clock to relate it to.
  visitor.BeginRows(std::nullopt, counters_.size());
  details_.BeginSnapshot(LinkDetails::Clock::now());
  linksDown_ = 0;
  for (const LinkCounters& counters : counters_) {
    // Matches() has made sure every row's link is cached.
    const LinkAttributes& link = *cache_.Find(counters.index);
    linksDown_ += (link.flags & IFF_UP) == 0 ? 1 : 0;
    FillRow(link, counters, details_.Lookup(link), row_);
    visitor.Row(row_);
  }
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
