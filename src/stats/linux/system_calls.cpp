/*
 * Passes the SystemCalls methods on to the C library, mostly as one call each and without a retry,
 * so a caller sees EINTR itself. ReadFile does more: it opens, reads up to the end or the
 * capacity, and closes in one call.
 */
#include "stats/linux/system_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewatch::stats::netlink {

namespace {

class Kernel final : public SystemCalls {
 public:
  int Socket(int domain, int type, int protocol) override {
    return ::socket(domain, type, protocol);
  }
  int SetSockOpt(int fd, int level, int name, const void* value, socklen_t length) override {
    return ::setsockopt(fd, level, name, value, length);
  }
  int Bind(int fd, const sockaddr* address, socklen_t length) override {
    return ::bind(fd, address, length);
  }
  int GetSockName(int fd, sockaddr* address, socklen_t* length) override {
    return ::getsockname(fd, address, length);
  }
  ssize_t SendTo(int fd, const void* data, size_t size, int flags, const sockaddr* to,
                 socklen_t toLength) override {
    return ::sendto(fd, data, size, flags, to, toLength);
  }
  ssize_t RecvMsg(int fd, msghdr* message, int flags) override {
    return ::recvmsg(fd, message, flags);
  }
  int Close(int fd) override { return ::close(fd); }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    return ::ioctl(fd, request, argument);
  }
  // stat follows symbolic links, so a dangling link counts as missing, as does a path that stat
  // fails on for another reason, such as a directory it may not search.
  bool PathExists(const char* path) override {
    struct stat info{};
    return ::stat(path, &info) == 0;
  }
  ssize_t ReadFile(const char* path, char* buffer, size_t capacity) override {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return -1;
    }
    // A file of the kernel may come in several reads (a page of /proc at a time).
    size_t filled = 0;
    while (filled < capacity) {
      // Each read goes on at `filled`: with a capacity of 8192 and 4096 bytes in, the next asks
      // for 4096 more at offset 4096.
      const ssize_t got =
          RetryOnInterrupt([&] { return ::read(fd, buffer + filled, capacity - filled); });
      if (got < 0) {
        ::close(fd);
        return -1;
      }
      // Zero is the end of the file. A longer file stops at the loop condition instead, so a
      // result equal to `capacity` may mean that more was left.
      if (got == 0) {
        break;
      }
      filled += static_cast<size_t>(got);
    }
    ::close(fd);
    return static_cast<ssize_t>(filled);
  }
  int OpenFile(const char* path) override { return ::open(path, O_RDONLY | O_CLOEXEC); }
  ssize_t Read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
};

}  // namespace

SystemCalls& KernelSystemCalls() {
  // Built on the first call, once even when several threads make it.
  static Kernel kernel;
  return kernel;
}

}  // namespace tidewatch::stats::netlink
