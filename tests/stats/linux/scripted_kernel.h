// A stand-in for the kernel behind the source's system-call seam. Each recvmsg takes the next
// step of a script; steps build their datagram from the sequence number and port id of the
// request actually sent, so that a script can answer correctly or wrongly on purpose.
#pragma once

#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/sockios.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "link_reply_builder.h"
#include "stats/linux/system_calls.h"

namespace tidewatch::stats::netlink::testing {

struct ReceiveStep {
  // Either an errno to fail with (0: none) or a datagram.
  int error = 0;
  std::function<Bytes(uint32_t sequence, uint32_t port_id)> datagram{};
  int extra_flags = 0;       // e.g. MSG_TRUNC
  uint32_t sender_port = 0;  // 0: the kernel
  socklen_t sender_length = sizeof(sockaddr_nl);
  bool end_of_stream = false;  // recvmsg returns 0
};

inline ReceiveStep Fail(int error) {
  return ReceiveStep{.error = error};
}

inline ReceiveStep Datagram(std::function<Bytes(uint32_t, uint32_t)> build) {
  return ReceiveStep{.datagram = std::move(build)};
}

class ScriptedKernel final : public SystemCalls {
 public:
  static constexpr int kFirstNetlinkFd = 100;
  static constexpr int kIoctlFd = 50;
  static constexpr uint32_t kFirstPort = 4242;

  std::deque<ReceiveStep> script;
  int socket_error = 0;        // errno for the next netlink socket() calls
  int send_interruptions = 0;  // sendto fails with EINTR this many times
  bool send_short = false;
  // Speeds in Mb/s by link name; a name not listed has no ethtool support.
  std::map<std::string, uint32_t> speeds;
  std::set<std::string> wireless_paths;
  std::map<std::string, std::string> files;

  int netlink_sockets_opened = 0;
  std::set<int> open_fds;
  int ioctl_calls = 0;
  int path_lookups = 0;
  size_t last_receive_capacity = 0;
  uint32_t last_sequence = 0;

  uint32_t current_port() const {
    return kFirstPort + static_cast<uint32_t>(netlink_sockets_opened);
  }

  int Socket(int domain, int, int) override {
    if (domain != AF_NETLINK) {
      open_fds.insert(kIoctlFd);
      return kIoctlFd;
    }
    if (socket_error != 0) {
      errno = socket_error;
      return -1;
    }
    const int fd = kFirstNetlinkFd + netlink_sockets_opened++;
    open_fds.insert(fd);
    return fd;
  }
  int SetSockOpt(int, int, int, const void*, socklen_t) override { return 0; }
  int Bind(int, const sockaddr*, socklen_t) override { return 0; }
  int GetSockName(int, sockaddr* address, socklen_t* length) override {
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_pid = current_port();
    std::memcpy(address, &local, std::min<size_t>(*length, sizeof local));
    *length = sizeof local;
    return 0;
  }
  ssize_t SendTo(int, const void* data, size_t size, int, const sockaddr*, socklen_t) override {
    if (send_interruptions > 0) {
      --send_interruptions;
      errno = EINTR;
      return -1;
    }
    nlmsghdr header;
    std::memcpy(&header, data, sizeof header);
    last_sequence = header.nlmsg_seq;
    return send_short ? static_cast<ssize_t>(size / 2) : static_cast<ssize_t>(size);
  }
  ssize_t RecvMsg(int, msghdr* message, int) override {
    last_receive_capacity = message->msg_iov[0].iov_len;
    if (script.empty()) {
      errno = EAGAIN;  // the receive timeout
      return -1;
    }
    ReceiveStep step = std::move(script.front());
    script.pop_front();
    if (step.error != 0) {
      errno = step.error;
      return -1;
    }
    if (step.end_of_stream) {
      return 0;
    }
    const Bytes bytes = step.datagram(last_sequence, current_port());
    const size_t copied = std::min(bytes.size(), message->msg_iov[0].iov_len);
    std::memcpy(message->msg_iov[0].iov_base, bytes.data(), copied);
    sockaddr_nl sender{};
    sender.nl_family = AF_NETLINK;
    sender.nl_pid = step.sender_port;
    std::memcpy(message->msg_name, &sender, sizeof sender);
    message->msg_namelen = step.sender_length;
    message->msg_flags = step.extra_flags | (copied < bytes.size() ? MSG_TRUNC : 0);
    return static_cast<ssize_t>(copied);
  }
  int Close(int fd) override {
    open_fds.erase(fd);
    return 0;
  }
  int Ioctl(int, unsigned long request, void* argument) override {
    ++ioctl_calls;
    if (request != SIOCETHTOOL) {
      errno = ENOTTY;
      return -1;
    }
    ifreq interface_request;
    std::memcpy(&interface_request, argument, sizeof interface_request);
    const auto speed = speeds.find(interface_request.ifr_name);
    if (speed == speeds.end()) {
      errno = EOPNOTSUPP;
      return -1;
    }
    ethtool_link_settings settings;
    std::memcpy(&settings, interface_request.ifr_data, sizeof settings);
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
    std::memcpy(interface_request.ifr_data, &settings, sizeof settings);
    return 0;
  }
  bool PathExists(const char* path) override {
    ++path_lookups;
    return wireless_paths.count(path) != 0;
  }
  ssize_t ReadFile(const char* path, char* buffer, size_t capacity) override {
    ++path_lookups;
    const auto file = files.find(path);
    if (file == files.end()) {
      return -1;
    }
    const size_t size = std::min(capacity, file->second.size());
    std::memcpy(buffer, file->second.data(), size);
    return static_cast<ssize_t>(size);
  }
};

}  // namespace tidewatch::stats::netlink::testing
