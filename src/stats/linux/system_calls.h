// The few system calls the interface-table source makes, behind one interface so that tests
// can replace the kernel with a script: interrupted calls, truncated or foreign datagrams,
// error replies.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace tidewatch::stats::netlink {

// Each call has the meaning and the return convention of the C library function of the same
// name: -1 with the reason in errno on failure.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int Socket(int domain, int type, int protocol) = 0;
  virtual int SetSockOpt(int fd, int level, int name, const void* value, socklen_t length) = 0;
  virtual int Bind(int fd, const sockaddr* address, socklen_t length) = 0;
  virtual int GetSockName(int fd, sockaddr* address, socklen_t* length) = 0;
  virtual ssize_t SendTo(int fd, const void* data, size_t size, int flags, const sockaddr* to,
                         socklen_t toLength) = 0;
  virtual ssize_t RecvMsg(int fd, msghdr* message, int flags) = 0;
  virtual int Close(int fd) = 0;
  // ioctl(fd, request, argument) for requests that take a pointer.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  // Whether `path` names an existing file or directory.
  virtual bool PathExists(const char* path) = 0;
  // Reads up to `capacity` bytes from the start of the file; -1 when it cannot be read.
  virtual ssize_t ReadFile(const char* path, char* buffer, size_t capacity) = 0;
  // open(path, O_RDONLY | O_CLOEXEC), for a file read on with Read and given back with Close.
  virtual int OpenFile(const char* path) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;
};

// The real calls. One shared instance; it holds no state.
SystemCalls& KernelSystemCalls();

// Runs `call` again for as long as it fails only because a signal interrupted it.
template <typename Call>
auto RetryOnInterrupt(Call&& call) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) {
      return result;
    }
  }
}

}  // namespace tidewatch::stats::netlink
