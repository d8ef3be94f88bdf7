// A stand-in for the kernel behind the source's system-call seam. It holds a link table and
// answers each dump request from it (a link dump or a statistics dump, in one datagram), unless
// the test has scripted the replies: then each recvmsg on the request socket takes the next
// step of the script, built from the sequence number and port id of the request actually sent,
// so that a script can answer correctly or wrongly on purpose. The notification socket (the one
// bound to multicast groups) has a queue of its own.
#pragma once

#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link_reply_builder.h"
#include "stats/linux/system_calls.h"

namespace tidewatch::stats::netlink::testing {

struct ReceiveStep {
  // Either an errno to fail with (0: none) or a datagram.
  int error = 0;
  std::function<Bytes(uint32_t sequence, uint32_t portId)> datagram{};
  int extraFlags = 0;       // e.g. MSG_TRUNC
  uint32_t senderPort = 0;  // 0: the kernel
  socklen_t senderLength = sizeof(sockaddr_nl);
  bool endOfStream = false;  // recvmsg returns 0
};

inline ReceiveStep Fail(int error) {
  return ReceiveStep{.error = error};
}

inline ReceiveStep Datagram(std::function<Bytes(uint32_t, uint32_t)> build) {
  return ReceiveStep{.datagram = std::move(build)};
}

// A notification as the kernel multicasts it.
inline ReceiveStep NotificationStep(uint16_t type, const TestLink& link) {
  return Datagram([type, link](uint32_t, uint32_t) { return Notification(type, link); });
}

class ScriptedKernel final : public SystemCalls {
 public:
  static constexpr int kFirstNetlinkFd = 100;
  static constexpr int kIoctlFd = 50;
  static constexpr uint32_t kFirstPort = 4242;

  std::vector<TestLink> links;     // the table the dumps are answered from
  std::deque<ReceiveStep> script;  // replies of the request socket, when not from `links`
  std::deque<ReceiveStep> notifications;
  // Runs as a dump request arrives, before it is answered: a change made here happens between
  // the dumps of one read.
  std::function<void(uint16_t requestType)> onRequest;

  int socketError = 0;        // errno for the next netlink socket() calls
  int sendInterruptions = 0;  // sendto fails with EINTR this many times
  bool sendShort = false;
  // Speeds in Mb/s by link name; a name not listed has no ethtool support.
  std::map<std::string, uint32_t> speeds;
  std::set<std::string> wirelessPaths;
  std::map<std::string, std::string> files;

  int netlinkSocketsOpened = 0;
  std::set<int> openFds;
  std::vector<uint16_t> requests;  // the type of every dump request, in order
  int ioctlCalls = 0;
  int pathLookups = 0;
  size_t lastReceiveCapacity = 0;  // of the request socket
  uint32_t lastSequence = 0;

  // The table as a link dump or a statistics dump answers it.
  ReceiveStep TableReply(uint16_t requestType) {
    return Datagram([this, requestType](uint32_t seq, uint32_t port) {
      return requestType == RTM_GETSTATS ? StatsDatagram(links, seq, port)
                                         : DumpDatagram(links, seq, port);
    });
  }

  bool notifications_open() const {
    return std::any_of(openFds.begin(), openFds.end(),
                       [this](int fd) { return notificationFds_.count(fd) != 0; });
  }
  int requests_of(uint16_t type) const {
    return static_cast<int>(std::count(requests.begin(), requests.end(), type));
  }

  int Socket(int domain, int, int) override {
    if (domain != AF_NETLINK) {
      openFds.insert(kIoctlFd);
      return kIoctlFd;
    }
    if (socketError != 0) {
      errno = socketError;
      return -1;
    }
    const int fd = kFirstNetlinkFd + netlinkSocketsOpened++;
    openFds.insert(fd);
    return fd;
  }
  int SetSockOpt(int, int, int, const void*, socklen_t) override { return 0; }
  int Bind(int fd, const sockaddr* address, socklen_t) override {
    sockaddr_nl local;
    std::memcpy(&local, address, sizeof local);
    if (local.nl_groups != 0) {
      notificationFds_.insert(fd);
    }
    return 0;
  }
  int GetSockName(int fd, sockaddr* address, socklen_t* length) override {
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_pid = PortOf(fd);
    std::memcpy(address, &local, std::min<size_t>(*length, sizeof local));
    *length = sizeof local;
    return 0;
  }
  ssize_t SendTo(int, const void* data, size_t size, int, const sockaddr*, socklen_t) override {
    if (sendInterruptions > 0) {
      --sendInterruptions;
      errno = EINTR;
      return -1;
    }
    nlmsghdr header;
    std::memcpy(&header, data, sizeof header);
    lastSequence = header.nlmsg_seq;
    requests.push_back(header.nlmsg_type);
    if (onRequest) {
      onRequest(header.nlmsg_type);
    }
    if (script.empty()) {
      pending_ = TableReply(header.nlmsg_type);
    }
    return sendShort ? static_cast<ssize_t>(size / 2) : static_cast<ssize_t>(size);
  }
  ssize_t RecvMsg(int fd, msghdr* message, int flags) override {
    std::optional<ReceiveStep> step;
    if (notificationFds_.count(fd) == 0) {
      lastReceiveCapacity = message->msg_iov[0].iov_len;
    }
    if (notificationFds_.count(fd) != 0) {
      if (!(flags & MSG_DONTWAIT)) {
        errno = EINVAL;  // the source must never wait for a notification
        return -1;
      }
      if (!notifications.empty()) {
        step = std::move(notifications.front());
        notifications.pop_front();
      }
    } else if (pending_) {
      step = std::move(pending_);
      pending_.reset();
    } else if (!script.empty()) {
      step = std::move(script.front());
      script.pop_front();
    }
    if (!step) {
      errno = EAGAIN;  // nothing queued, or the receive timeout
      return -1;
    }
    if (step->error != 0) {
      errno = step->error;
      return -1;
    }
    if (step->endOfStream) {
      return 0;
    }
    const Bytes bytes = step->datagram(lastSequence, PortOf(fd));
    const size_t copied = std::min(bytes.size(), message->msg_iov[0].iov_len);
    std::memcpy(message->msg_iov[0].iov_base, bytes.data(), copied);
    sockaddr_nl sender{};
    sender.nl_family = AF_NETLINK;
    sender.nl_pid = step->senderPort;
    std::memcpy(message->msg_name, &sender, sizeof sender);
    message->msg_namelen = step->senderLength;
    message->msg_flags = step->extraFlags | (copied < bytes.size() ? MSG_TRUNC : 0);
    return static_cast<ssize_t>(copied);
  }
  int Close(int fd) override {
    openFds.erase(fd);
    if (notificationFds_.erase(fd) != 0) {
      notifications.clear();  // a closed socket's queue goes with it
    } else {
      pending_.reset();
    }
    return 0;
  }
  int Ioctl(int, unsigned long request, void* argument) override {
    ++ioctlCalls;
    if (request != SIOCETHTOOL) {
      errno = ENOTTY;
      return -1;
    }
    ifreq interfaceRequest;
    std::memcpy(&interfaceRequest, argument, sizeof interfaceRequest);
    const auto speed = speeds.find(interfaceRequest.ifr_name);
    if (speed == speeds.end()) {
      errno = EOPNOTSUPP;
      return -1;
    }
    ethtool_link_settings settings;
    std::memcpy(&settings, interfaceRequest.ifr_data, sizeof settings);
    if (settings.cmd != ETHTOOL_GLINKSETTINGS) {
      errno = EOPNOTSUPP;
      return -1;
    }
    constexpr int8_t kWords = 3;
    if (settings.link_mode_masks_nwords != kWords) {
      settings = ethtool_link_settings{};
      settings.cmd = ETHTOOL_GLINKSETTINGS;
      settings.link_mode_masks_nwords = -kWords;
    } else {
      settings.speed = speed->second;
    }
    std::memcpy(interfaceRequest.ifr_data, &settings, sizeof settings);
    return 0;
  }
  bool PathExists(const char* path) override {
    ++pathLookups;
    return wirelessPaths.count(path) != 0;
  }
  ssize_t ReadFile(const char* path, char* buffer, size_t capacity) override {
    ++pathLookups;
    const auto file = files.find(path);
    if (file == files.end()) {
      return -1;
    }
    const size_t size = std::min(capacity, file->second.size());
    std::memcpy(buffer, file->second.data(), size);
    return static_cast<ssize_t>(size);
  }

  static uint32_t PortOf(int fd) { return kFirstPort + static_cast<uint32_t>(fd); }

 private:
  std::set<int> notificationFds_;
  std::optional<ReceiveStep> pending_;  // the answer from the table to the last request
};

}  // namespace tidewatch::stats::netlink::testing
