// One rtnetlink socket of the source: opened when first needed, kept open between reads, and
// closed after a failure so that the next read starts on a clean socket with no stale replies
// queued. The source keeps two: one for its dump requests and one that listens to the
// kernel's link notifications.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "stats/linux/netlink_datagram.h"
#include "stats/linux/read_failure.h"
#include "stats/linux/system_calls.h"

namespace tidewatch::stats::netlink {

enum class OpenResult { kOpen, kNotSupported, kFailed };
enum class ReceiveResult {
  kDatagram,  // one datagram from the kernel
  kNone,      // nothing queued (only when not waiting)
  kLost,      // the kernel dropped messages for want of room (ENOBUFS) or one did not fit
  kFailed,
};

class NetlinkSocket {
 public:
  // `groups`: the multicast groups to listen to (RTMGRP_*), 0 for a request socket.
  NetlinkSocket(SystemCalls& calls, uint32_t groups) : calls_(calls), groups_(groups) {}
  ~NetlinkSocket();
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;

  OpenResult Open(ReadFailure& failure);  // nothing to do when open
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Sends a dump request whose nlmsghdr starts `request`; its sequence number and port are
  // filled in here.
  bool SendRequest(std::span<uint8_t> request, ReadFailure& failure);
  // The request the replies must answer.
  ReplyTo CurrentRequest() const { return ReplyTo{sequence_, portId_}; }

  // Gives back the receive buffer's storage until the next datagram, which takes a buffer of
  // the same size again: for a socket whose dumps are rare and large, whose pages would
  // otherwise stay with the process between them.
  void ReleaseBuffer() { buffer_.reset(); }
  bool HoldsBuffer() const { return buffer_ != nullptr; }  // for tests

  // Receives one datagram sent by the kernel into `datagram`, valid until the next call.
  // Waits up to the receive timeout when `wait` is true.
  ReceiveResult Receive(bool wait, std::span<const uint8_t>& datagram, ReadFailure& failure);

  // Sends `request` and hands each datagram of the reply to `parse(datagram, replyTo,
  // failure)` until it returns anything but kMore. The socket is closed unless the dump ends
  // with kDone: replies of an unfinished dump may still be queued.
  template <typename Parse>
  DatagramResult Dump(std::span<uint8_t> request, Parse&& parse, ReadFailure& failure) {
    DatagramResult result = DatagramResult::kFailed;
    if (SendRequest(request, failure)) {
      for (;;) {
        std::span<const uint8_t> datagram;
        if (Receive(true, datagram, failure) != ReceiveResult::kDatagram) {
          result = DatagramResult::kFailed;
          break;
        }
        result = parse(datagram, CurrentRequest(), failure);
        if (result != DatagramResult::kMore) {
          break;
        }
      }
    }
    if (result != DatagramResult::kDone) {
      Close();
    }
    return result;
  }

  // The kernel sends datagrams of up to 32 KiB to a reader that offers that much, unless one
  // link needs more; the buffer grows (up to kMaxBuffer) after a datagram did not fit.
  static constexpr size_t kInitialBuffer = 64 * 1024;
  static constexpr size_t kMaxBuffer = 1024 * 1024;
  static constexpr int kReceiveBuffer = 256 * 1024;

 private:
  SystemCalls& calls_;
  const uint32_t groups_;
  int fd_ = -1;
  uint32_t portId_ = 0;
  uint32_t sequence_ = 0;
  // Left uninitialised: a page of it costs memory only once a datagram reaches it, and the
  // datagrams of a small table reach only the first.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t bufferSize_ = 0;
  void GrowBuffer(size_t size);
};

}  // namespace tidewatch::stats::netlink
