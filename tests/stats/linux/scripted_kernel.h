// A stand-in for the kernel behind the source's system-call seam. It holds a link table and
// answers each dump request from it (a link dump or a statistics dump), unless the test has
// scripted the replies: then each recvmsg on the request socket takes the next step of the
// script, built from the sequence number and port id of the request actually sent, so that a
// script can answer correctly or wrongly on purpose. The notification socket (the one bound
// to multicast groups) has a queue of its own; as in the kernel, a notification reaches only a
// socket bound when the change happens: what was queued while none was bound is gone once one
// binds.
//
// A dump from the table is in flight, as in the kernel, until its last datagram has been
// read or its socket closed: a request sent on that socket meanwhile gets EBUSY, queued
// behind the datagram of the old dump that is already waiting, and the old dump's other
// datagrams follow.
//
// The source dumps the counters on a thread of its own, and asks for speeds and wireless-ness
// on another. The kernel can hold a counters dump or a speed query back (as the kernel's lock
// does while another program holds it) until the test lets it go; meanwhile the held thread
// touches only the sockets' bookkeeping, which a lock guards, and the counts of its own
// calls, and the test changes the kernel's links or speeds again only after that thread has
// left (see WaitWhileBusy and WaitWhileAsking).
#pragma once

#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link_reply_builder.h"
#include "stats/linux/netlink_datagram.h"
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

// A bound no answer of the scripted kernel comes near, however busy the machine.
inline constexpr std::chrono::milliseconds kNeverLate{60'000};

// Waits until the source's counters dump has ended, the late one too.
template <typename Source>
void WaitWhileBusy(const Source& source) {
  while (source.Dumper().Busy()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Waits until the questions about links handed to the query thread have all been answered,
// those that no snapshot waited for too.
template <typename Details>
void WaitWhileAsking(const Details& details) {
  while (details.Busy()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class ScriptedKernel final : public SystemCalls {
 public:
  static constexpr int kFirstNetlinkFd = 100;
  static constexpr int kIoctlFd = 50;
  static constexpr int kFirstFileFd = 1000;
  static constexpr uint32_t kFirstPort = 4242;

  std::vector<TestLink> links;     // the table the dumps are answered from
  std::deque<ReceiveStep> script;  // replies of the request socket, when not from `links`
  std::deque<ReceiveStep> notifications;
  // Runs as a dump request arrives, before it is answered: a change made here happens between
  // the dumps of one read.
  std::function<void(uint16_t requestType)> onRequest;
  // Runs once a dump request has been answered from the table: a change made here is one the
  // dump's replies do not show.
  std::function<void(uint16_t requestType)> onAnswered;
  // How many links each datagram of a dump from the table holds; 0: all in one.
  size_t linksPerDatagram = 0;
  // Request types whose next dump from the table the kernel finds interrupted (one dump per
  // entry): every message from its second datagram on (or of its only one) is flagged
  // NLM_F_DUMP_INTR, and the datagrams after that one are still to come.
  std::multiset<uint16_t> interruptedDumps;
  // false: a kernel before 4.7, which refuses RTM_GETSTATS with EOPNOTSUPP and puts the
  // counters in every link dump, as it does not know RTEXT_FILTER_SKIP_STATS.
  bool hasStatsDump = true;
  // false: link dumps carry the 32-bit counters only.
  bool hasStats64 = true;

  int socketError = 0;        // errno for the next netlink socket() calls
  int sendInterruptions = 0;  // sendto fails with EINTR this many times
  bool sendShort = false;
  // Speeds in Mb/s by link name; a name not listed has no ethtool support.
  std::map<std::string, uint32_t> speeds;
  std::set<std::string> wirelessPaths;
  std::map<std::string, std::string> files;
  // Files under /sys, which the query thread reads: set them before the source's first read.
  std::map<std::string, std::string> sysfsFiles;
  // A read of an open file gives at most this much, as the kernel gives a page of a file of
  // its own a read.
  size_t filePart = 4096;
  int fileOpens = 0;         // of `files`, by OpenFile
  size_t fileBytesRead = 0;  // from them, by Read

  int netlinkSocketsOpened = 0;
  std::set<int> openFds;           // read it only while no thread of the source is inside a call
  std::vector<uint16_t> requests;  // the type of every dump request, in order
  std::atomic<int> ioctlCalls = 0;
  std::atomic<int> pathLookups = 0;
  size_t lastReceiveCapacity = 0;           // of the request sockets
  std::map<int, size_t> receiveCapacities;  // the last of each request socket
  uint32_t lastSequence = 0;
  int busyReplies = 0;  // requests refused with EBUSY: a dump was still in flight
  // The IFLA_EXT_MASK of every link dump request, in order.
  std::vector<uint32_t> linkDumpMasks;

  bool NotificationsOpen() const {
    const std::lock_guard lock(fdsMutex_);
    return std::any_of(openFds.begin(), openFds.end(),
                       [this](int fd) { return notificationFds_.count(fd) != 0; });
  }
  int RequestsOf(uint16_t type) const {
    return static_cast<int>(std::count(requests.begin(), requests.end(), type));
  }

  // Holds every counters dump request from now on until ReleaseCountersDumps().
  void HoldCountersDumps() {
    const std::lock_guard lock(holdMutex_);
    holdCounters_ = true;
  }
  void ReleaseCountersDumps() {
    {
      const std::lock_guard lock(holdMutex_);
      holdCounters_ = false;
    }
    released_.notify_all();
  }
  // Holds every speed query (ethtool) from now on until ReleaseSpeedQueries().
  void HoldSpeedQueries() {
    const std::lock_guard lock(holdMutex_);
    holdSpeeds_ = true;
  }
  void ReleaseSpeedQueries() {
    {
      const std::lock_guard lock(holdMutex_);
      holdSpeeds_ = false;
    }
    released_.notify_all();
  }

  int Socket(int domain, int, int) override {
    const std::lock_guard lock(fdsMutex_);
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
    const std::lock_guard lock(fdsMutex_);
    if (local.nl_groups != 0) {
      notificationFds_.insert(fd);
      notifications.clear();  // changes no socket was listening to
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
  ssize_t SendTo(int fd, const void* data, size_t size, int, const sockaddr*, socklen_t) override {
    if (sendInterruptions > 0) {
      --sendInterruptions;
      errno = EINTR;
      return -1;
    }
    nlmsghdr header;
    std::memcpy(&header, data, sizeof header);
    if (header.nlmsg_type == RTM_GETSTATS) {
      std::unique_lock lock(holdMutex_);
      released_.wait(lock, [this] { return !holdCounters_; });
    }
    lastSequence = header.nlmsg_seq;
    requests.push_back(header.nlmsg_type);
    const uint32_t mask = header.nlmsg_type == RTM_GETLINK ? ExtMaskOf(data, size) : 0;
    if (header.nlmsg_type == RTM_GETLINK) {
      linkDumpMasks.push_back(mask);
    }
    if (onRequest) {
      onRequest(header.nlmsg_type);
    }
    std::deque<QueuedReply>& queue = replies_[fd];
    if (std::any_of(queue.begin(), queue.end(), [](const QueuedReply& r) { return r.ofDump; })) {
      ++busyReplies;
      const auto behind = queue.begin() + 1;  // the old dump's first datagram is waiting
      queue.insert(behind, QueuedReply{Refusal(EBUSY, header.nlmsg_seq, PortOf(fd)), false});
    } else if (header.nlmsg_type == RTM_GETSTATS && !hasStatsDump) {
      queue.push_back(QueuedReply{Refusal(EOPNOTSUPP, header.nlmsg_seq, PortOf(fd)), false});
    } else if (script.empty()) {
      QueueTableDump(queue, header.nlmsg_type, mask, header.nlmsg_seq, PortOf(fd));
      if (onAnswered) {
        onAnswered(header.nlmsg_type);
      }
    }
    return sendShort ? static_cast<ssize_t>(size / 2) : static_cast<ssize_t>(size);
  }
  ssize_t RecvMsg(int fd, msghdr* message, int flags) override {
    std::optional<ReceiveStep> step;
    const bool ofNotifications = IsNotificationFd(fd);
    if (!ofNotifications) {
      lastReceiveCapacity = message->msg_iov[0].iov_len;
      receiveCapacities[fd] = lastReceiveCapacity;
    }
    if (ofNotifications) {
      if (!(flags & MSG_DONTWAIT)) {
        errno = EINVAL;  // the source must never wait for a notification
        return -1;
      }
      if (!notifications.empty()) {
        step = std::move(notifications.front());
        notifications.pop_front();
      }
    } else if (!replies_[fd].empty()) {
      step = std::move(replies_[fd].front().step);
      replies_[fd].pop_front();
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
    std::unique_lock lock(fdsMutex_);
    openFds.erase(fd);
    openFiles_.erase(fd);
    const bool ofNotifications = notificationFds_.erase(fd) != 0;
    lock.unlock();
    if (ofNotifications) {
      notifications.clear();  // a closed socket's queue goes with it
    } else {
      replies_.erase(fd);  // and so does a dump in flight
    }
    return 0;
  }
  int Ioctl(int, unsigned long request, void* argument) override {
    {
      std::unique_lock lock(holdMutex_);
      released_.wait(lock, [this] { return !holdSpeeds_; });
    }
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
    const bool ofSysfs = std::string_view(path).starts_with("/sys/");
    const std::map<std::string, std::string>& from = ofSysfs ? sysfsFiles : files;
    ++pathLookups;
    const auto file = from.find(path);
    if (file == from.end()) {
      errno = ENOENT;
      return -1;
    }
    const size_t size = std::min(capacity, file->second.size());
    std::memcpy(buffer, file->second.data(), size);
    return static_cast<ssize_t>(size);
  }

  int OpenFile(const char* path) override {
    const auto file = files.find(path);
    if (file == files.end()) {
      errno = ENOENT;
      return -1;
    }
    const std::lock_guard lock(fdsMutex_);
    const int fd = kFirstFileFd + fileOpens++;
    openFds.insert(fd);
    openFiles_[fd] = OpenedFile{file->second, 0};
    return fd;
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    const std::lock_guard lock(fdsMutex_);
    const auto file = openFiles_.find(fd);
    if (file == openFiles_.end()) {
      errno = EBADF;
      return -1;
    }
    OpenedFile& opened = file->second;
    const size_t given = std::min({size, filePart, opened.text.size() - opened.offset});
    std::memcpy(buffer, opened.text.data() + opened.offset, given);
    opened.offset += given;
    fileBytesRead += given;
    return static_cast<ssize_t>(given);
  }

  static uint32_t PortOf(int fd) { return kFirstPort + static_cast<uint32_t>(fd); }

 private:
  bool IsNotificationFd(int fd) const {
    const std::lock_guard lock(fdsMutex_);
    return notificationFds_.count(fd) != 0;
  }

  // A file as it was when opened, and how far it has been read.
  struct OpenedFile {
    std::string text;
    size_t offset = 0;
  };
  std::map<int, OpenedFile> openFiles_;  // by descriptor, under fdsMutex_
  std::mutex holdMutex_;
  std::condition_variable released_;
  bool holdCounters_ = false;
  bool holdSpeeds_ = false;
  // Guards openFds, openFiles_ and notificationFds_: the query thread opens its socket while a
  // counters dump may open one.
  mutable std::mutex fdsMutex_;

  struct QueuedReply {
    ReceiveStep step;
    bool ofDump;  // a datagram of a dump, which is in flight until its last one is read
  };

  static ReceiveStep Refusal(int error, uint32_t sequence, uint32_t port) {
    return Datagram(
        [error, sequence, port](uint32_t, uint32_t) { return ErrorReply(error, sequence, port); });
  }

  static uint32_t ExtMaskOf(const void* data, size_t size) {
    const std::span<const uint8_t> request(static_cast<const uint8_t*>(data), size);
    const size_t attributesAt = NLMSG_LENGTH(sizeof(ifinfomsg));
    uint32_t mask = 0;
    if (request.size() > attributesAt) {
      ForEachAttribute(request.subspan(attributesAt),
                       [&mask](uint16_t type, std::span<const uint8_t> payload) {
                         if (type == IFLA_EXT_MASK && payload.size() >= sizeof mask) {
                           std::memcpy(&mask, payload.data(), sizeof mask);
                         }
                         return true;
                       });
    }
    return mask;
  }

  // The table as a statistics dump or a link dump answers it, taken now and sent in
  // datagrams of linksPerDatagram links.
  void QueueTableDump(std::deque<QueuedReply>& queue, uint16_t requestType, uint32_t mask,
                      uint32_t sequence, uint32_t port) {
    const bool withCounters = !(hasStatsDump && (mask & RTEXT_FILTER_SKIP_STATS));
    const LinkCounterSets counters = !withCounters ? LinkCounterSets::kNone
                                     : hasStats64  ? LinkCounterSets::kBoth
                                                   : LinkCounterSets::k32Only;
    const auto interruption = interruptedDumps.find(requestType);
    const bool interrupted = interruption != interruptedDumps.end();
    if (interrupted) {
      interruptedDumps.erase(interruption);
    }
    const size_t perDatagram = linksPerDatagram == 0 ? links.size() + 1 : linksPerDatagram;
    size_t datagrams = 0;
    for (size_t first = 0; first == 0 || first < links.size(); first += perDatagram) {
      const size_t end = std::min(links.size(), first + perDatagram);
      const bool last = end == links.size();
      const uint16_t flags =
          NLM_F_MULTI | (interrupted && (datagrams > 0 || last) ? NLM_F_DUMP_INTR : 0);
      Bytes b;
      for (size_t i = first; i < end; ++i) {
        if (requestType == RTM_GETSTATS) {
          AppendStats(b, links[i], sequence, port, flags);
        } else {
          AppendLink(b, links[i], sequence, port, flags, counters);
        }
      }
      if (last) {
        AppendMessage(b, NLMSG_DONE, flags, sequence, port, BytesOf(0));
      }
      queue.push_back(QueuedReply{Datagram([b](uint32_t, uint32_t) { return b; }), !last});
      ++datagrams;
      if (last) {
        break;
      }
    }
  }

  std::set<int> notificationFds_;
  std::map<int, std::deque<QueuedReply>> replies_;  // of each request socket, from the table
};

// Lets the kernel's held speed queries go after a long while, should a read wait for them:
// such a fault then fails its test instead of hanging it. Fired() tells whether it had to.
class SpeedQueryWatchdog {
 public:
  static constexpr std::chrono::seconds kPatience{10};

  explicit SpeedQueryWatchdog(ScriptedKernel& kernel)
      : thread_([this, &kernel](const std::stop_token& stop) {
          std::unique_lock lock(mutex_);
          if (!woken_.wait_for(lock, stop, kPatience, [] { return false; }) &&
              !stop.stop_requested()) {
            fired_ = true;
            kernel.ReleaseSpeedQueries();
          }
        }) {}
  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable_any woken_;
  std::atomic<bool> fired_ = false;
  std::jthread thread_;  // last
};

}  // namespace tidewatch::stats::netlink::testing
