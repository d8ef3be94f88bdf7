/*
 * Owns one NETLINK_ROUTE socket and the buffer its datagrams land in. Open must succeed before
 * SendRequest or Receive, since it provides the descriptor and the port id stamped into requests.
 * SendRequest also numbers the request, and that number and port are what ForEachMessage can match
 * replies against. Receive hands out a view into the shared buffer, so a datagram has to be used
 * up before the next Receive.
 */
#include "stats/linux/netlink_socket.h"

#include <linux/netlink.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

namespace tidewatch::stats::netlink {

namespace {

// A dump that stalls must not freeze the window that waits for it.
constexpr timeval kReceiveTimeout{2, 0};

}  // namespace

NetlinkSocket::~NetlinkSocket() {
  Close();
}

// Leaves the buffer and the sequence counter alone, so a socket opened again keeps the grown
// buffer and counts on from the last request.
void NetlinkSocket::Close() {
  if (fd_ >= 0) {
    // A close that fails leaves nothing to retry: the descriptor is gone either way.
    calls_.Close(fd_);
    fd_ = -1;
  }
}

OpenResult NetlinkSocket::Open(ReadFailure& failure) {
  if (fd_ >= 0) {
    return OpenResult::kOpen;
  }
  fd_ = calls_.Socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd_ < 0) {
    fd_ = -1;
    failure = ReadFailure{"socket", errno};
    return errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT ? OpenResult::kNotSupported
                                                             : OpenResult::kFailed;
  }
  const int receiveBuffer = kReceiveBuffer;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;  // port 0: the kernel picks one
  local.nl_groups = groups_;
  sockaddr_nl bound{};
  socklen_t boundLength = sizeof bound;
  const char* step = nullptr;
  // The options come before bind because bind joins groups_, and notifications may arrive from
  // then on. The first step that fails names itself and skips the rest.
  if (calls_.SetSockOpt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) {
    step = "setsockopt SO_RCVBUF";
  } else if (calls_.SetSockOpt(fd_, SOL_SOCKET, SO_RCVTIMEO, &kReceiveTimeout,
                               sizeof kReceiveTimeout) != 0) {
    step = "setsockopt SO_RCVTIMEO";
  } else if (calls_.Bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    step = "bind";
  } else if (calls_.GetSockName(fd_, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
    step = "getsockname";
  } else if (boundLength != sizeof bound || bound.nl_family != AF_NETLINK) {
    // No call failed here, so an errno left from earlier must not be reported as the cause.
    errno = 0;
    step = "getsockname: not a netlink address";
  }
  if (step != nullptr) {
    // errno is saved before Close, whose own system call may overwrite it.
    failure = ReadFailure{step, errno};
    Close();
    return OpenResult::kFailed;
  }
  portId_ = bound.nl_pid;
  if (bufferSize_ < kInitialBuffer) {
    GrowBuffer(kInitialBuffer);
  }
  return OpenResult::kOpen;
}

// The old contents are dropped, not copied, and a span from an earlier Receive dangles afterwards.
void NetlinkSocket::GrowBuffer(size_t size) {
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(size);
  bufferSize_ = size;
}

// `request` must begin with a whole nlmsghdr; its sequence and port are overwritten in place, the
// other fields stay the caller's. The number is used up even when sending fails.
bool NetlinkSocket::SendRequest(std::span<uint8_t> request, ReadFailure& failure) {
  nlmsghdr header;
  std::memcpy(&header, request.data(), sizeof header);
  header.nlmsg_seq = ++sequence_;
  header.nlmsg_pid = portId_;
  std::memcpy(request.data(), &header, sizeof header);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  const ssize_t sent = RetryOnInterrupt([&] {
    return calls_.SendTo(fd_, request.data(), request.size(), 0,
                         reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  });
  if (sent == static_cast<ssize_t>(request.size())) {
    return true;
  }
  failure = ReadFailure{sent < 0 ? "sendto" : "sendto: request sent in part", sent < 0 ? errno : 0};
  return false;
}

ReceiveResult NetlinkSocket::Receive(bool wait, std::span<const uint8_t>& datagram,
                                     ReadFailure& failure) {
  // The storage can be absent while bufferSize_ still holds its size; allocating by that size
  // keeps earlier growth.
  if (!buffer_) {
    GrowBuffer(bufferSize_);
  }
  sockaddr_nl sender{};
  iovec chunk{buffer_.get(), bufferSize_};
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = &chunk;
  message.msg_iovlen = 1;
  const ssize_t received =
      RetryOnInterrupt([&] { return calls_.RecvMsg(fd_, &message, wait ? 0 : MSG_DONTWAIT); });
  // With `wait`, the same errno means the receive timeout ran out, and it falls through to
  // kFailed.
  if (received < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return ReceiveResult::kNone;
  }
  if (received < 0) {
    failure = ReadFailure{"recvmsg", errno};  // ENOBUFS (replies lost) or the timeout
    return errno == ENOBUFS ? ReceiveResult::kLost : ReceiveResult::kFailed;
  }
  if (received == 0) {
    failure = ReadFailure{"recvmsg: end of stream"};
    return ReceiveResult::kFailed;
  }
  // The kernel discards the part that did not fit, so the larger buffer helps only later
  // datagrams.
  if (message.msg_flags & MSG_TRUNC) {
    if (bufferSize_ < kMaxBuffer) {
      GrowBuffer(bufferSize_ * 2);  // the datagram is lost either way
    }
    failure = ReadFailure{"recvmsg: datagram truncated"};
    return ReceiveResult::kLost;
  }
  // Other processes can address a netlink socket too; port 0 is the kernel's own.
  if (message.msg_namelen != sizeof sender || sender.nl_family != AF_NETLINK ||
      sender.nl_pid != 0) {
    failure = ReadFailure{"recvmsg: datagram not from the kernel"};
    return ReceiveResult::kFailed;
  }
  datagram =
      std::span<const uint8_t>(buffer_.get(), std::min(static_cast<size_t>(received), bufferSize_));
  return ReceiveResult::kDatagram;
}

}  // namespace tidewatch::stats::netlink
