// The message layer of an rtnetlink datagram, shared by every reply the source reads: each
// message's header is checked before its body is looked at, and every integer is copied out,
// never read through a cast pointer.
#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "stats/linux/read_failure.h"

namespace tidewatch::stats::netlink {

enum class DatagramResult {
  kMore,         // messages handled; the dump goes on in the next datagram
  kDone,         // NLMSG_DONE reached: the dump is complete
  kInterrupted,  // the table changed while the kernel walked it (NLM_F_DUMP_INTR)
  kFailed,       // malformed, foreign or an error reply; the failure says which
};

// Which request a dump reply must answer. Notifications answer none.
struct ReplyTo {
  uint32_t sequence = 0;
  uint32_t portId = 0;
};

template <typename T>
T ReadScalar(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The errno of a status word the kernel fills in as -errno; 0 for anything else.
inline int ErrnoOfStatus(int status) {
  constexpr int kHighestErrno = 4095;
  return status < 0 && status >= -kHighestErrno ? -status : 0;
}

// Calls `read(type, payload)` for each rtnetlink attribute in `attributes`; false at the first one
// that is cut short or that `read` refuses.
template <typename Reader>
bool ForEachAttribute(std::span<const uint8_t> attributes, Reader&& read) {
  std::span<const uint8_t> rest = attributes;
  while (!rest.empty()) {
    if (rest.size() < sizeof(rtattr)) {
      return false;
    }
    const auto header = ReadScalar<rtattr>(rest.data());
    if (header.rta_len < sizeof(rtattr) || header.rta_len > rest.size()) {
      return false;
    }
    if (!read(static_cast<uint16_t>(header.rta_type & NLA_TYPE_MASK),
              rest.subspan(RTA_LENGTH(0), header.rta_len - RTA_LENGTH(0)))) {
      return false;
    }
    rest = rest.subspan(std::min<size_t>(rest.size(), RTA_ALIGN(header.rta_len)));
  }
  return true;
}

// Walks the messages of `datagram`. NOOP, DONE and ERROR are handled here; every other message
// goes to `handle(type, body)`, which returns false for one it cannot accept. With `replyTo`,
// every message must answer that request; without it (notifications), DONE and ERROR are
// failures too, since nothing was asked.
template <typename Handler>
DatagramResult ForEachMessage(std::span<const uint8_t> datagram, const ReplyTo* replyTo,
                              Handler&& handle, ReadFailure& failure) {
  const auto fail = [&failure](const char* step, int error = 0) {
    failure = ReadFailure{step, error};
    return DatagramResult::kFailed;
  };
  if (datagram.empty()) {
    return fail("empty datagram");
  }
  std::span<const uint8_t> rest = datagram;
  while (!rest.empty()) {
    if (rest.size() < sizeof(nlmsghdr)) {
      return fail("malformed reply");  // leftover bytes that are no message
    }
    const auto header = ReadScalar<nlmsghdr>(rest.data());
    if (header.nlmsg_len < sizeof header || header.nlmsg_len > rest.size()) {
      return fail("malformed reply");
    }
    if (replyTo != nullptr &&
        (header.nlmsg_seq != replyTo->sequence || header.nlmsg_pid != replyTo->portId)) {
      return fail("reply to another request");
    }
    // What came so far may miss links or hold one twice.
    if (header.nlmsg_flags & NLM_F_DUMP_INTR) {
      failure = ReadFailure{"dump interrupted"};
      return DatagramResult::kInterrupted;
    }
    const std::span<const uint8_t> body =
        rest.subspan(NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
    rest = rest.subspan(std::min<size_t>(rest.size(), NLMSG_ALIGN(header.nlmsg_len)));
    switch (header.nlmsg_type) {
      case NLMSG_NOOP:
        break;
      case NLMSG_DONE: {
        if (replyTo == nullptr) {
          return fail("unexpected NLMSG_DONE");
        }
        // The kernel reports a dump that failed part-way in the status word of NLMSG_DONE.
        if (body.size() >= sizeof(int) && ReadScalar<int>(body.data()) != 0) {
          return fail("dump ended with an error", ErrnoOfStatus(ReadScalar<int>(body.data())));
        }
        return rest.empty() ? DatagramResult::kDone : fail("message after NLMSG_DONE");
      }
      case NLMSG_ERROR:
        return fail("error reply",
                    body.size() >= sizeof(int) ? ErrnoOfStatus(ReadScalar<int>(body.data())) : 0);
      case NLMSG_OVERRUN:
        return fail("NLMSG_OVERRUN");
      default:
        if (!handle(header.nlmsg_type, body)) {
          return fail("malformed reply");
        }
    }
  }
  return DatagramResult::kMore;
}

}  // namespace tidewatch::stats::netlink
