#include "stats/linux/netlink_socket.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

namespace tidewatch::stats::netlink {

namespace {

struct LinkDumpRequest {
  nlmsghdr header;
  ifinfomsg info;
};

// A dump that stalls must not freeze the window that waits for it.
constexpr timeval kReceiveTimeout{2, 0};

}  // namespace

NetlinkSocket::~NetlinkSocket() {
  CloseSocket();
}

void NetlinkSocket::CloseSocket() {
  if (fd_ >= 0) {
    // A close that fails leaves nothing to retry: the descriptor is gone either way.
    calls_.Close(fd_);
    fd_ = -1;
  }
}

DumpResult NetlinkSocket::Open() {
  fd_ = calls_.Socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd_ < 0) {
    fd_ = -1;
    return errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT ? DumpResult::kNotSupported
                                                             : DumpResult::kFailed;
  }
  const int receive_buffer = kReceiveBuffer;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;  // port 0: the kernel picks one; no multicast groups
  sockaddr_nl bound{};
  socklen_t bound_length = sizeof bound;
  if (calls_.SetSockOpt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) != 0 ||
      calls_.SetSockOpt(fd_, SOL_SOCKET, SO_RCVTIMEO, &kReceiveTimeout, sizeof kReceiveTimeout) !=
          0 ||
      calls_.Bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      calls_.GetSockName(fd_, reinterpret_cast<sockaddr*>(&bound), &bound_length) != 0 ||
      bound_length != sizeof bound || bound.nl_family != AF_NETLINK) {
    CloseSocket();
    return DumpResult::kFailed;
  }
  port_id_ = bound.nl_pid;
  if (buffer_.size() < kInitialBuffer) {
    buffer_.resize(kInitialBuffer);
  }
  return DumpResult::kComplete;
}

bool NetlinkSocket::SendRequest() {
  LinkDumpRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = ++sequence_;
  request.header.nlmsg_pid = port_id_;
  request.info.ifi_family = AF_UNSPEC;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = calls_.SendTo(fd_, &request, sizeof request, 0,
                         reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof request);
}

DumpResult NetlinkSocket::ReceiveReplies(std::vector<LinkAttributes>& links) {
  for (;;) {
    sockaddr_nl sender{};
    iovec chunk{buffer_.data(), buffer_.size()};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &chunk;
    message.msg_iovlen = 1;
    ssize_t received;
    do {
      received = calls_.RecvMsg(fd_, &message, 0);
    } while (received < 0 && errno == EINTR);
    if (received <= 0) {
      return DumpResult::kFailed;  // ENOBUFS (replies lost), timeout, or end of stream
    }
    if (message.msg_flags & MSG_TRUNC) {
      if (buffer_.size() < kMaxBuffer) {
        buffer_.resize(buffer_.size() * 2);
      }
      return DumpResult::kFailed;
    }
    if (message.msg_namelen != sizeof sender || sender.nl_family != AF_NETLINK ||
        sender.nl_pid != 0) {
      return DumpResult::kFailed;  // not from the kernel
    }
    const std::span<const uint8_t> datagram(
        buffer_.data(), std::min(static_cast<size_t>(received), buffer_.size()));
    switch (ParseLinkDatagram(datagram, sequence_, port_id_, links)) {
      case DatagramResult::kMore:
        break;
      case DatagramResult::kDone:
        return DumpResult::kComplete;
      case DatagramResult::kFailed:
        return DumpResult::kFailed;
    }
  }
}

DumpResult NetlinkSocket::DumpLinks(std::vector<LinkAttributes>& links) {
  links.clear();
  if (fd_ < 0) {
    if (const DumpResult opened = Open(); opened != DumpResult::kComplete) {
      return opened;
    }
  }
  const DumpResult result = SendRequest() ? ReceiveReplies(links) : DumpResult::kFailed;
  if (result != DumpResult::kComplete) {
    // Whatever the failure, replies of this dump may still be queued; a fresh socket is
    // cheaper to reason about than draining them.
    CloseSocket();
    links.clear();
  }
  return result;
}

}  // namespace tidewatch::stats::netlink
