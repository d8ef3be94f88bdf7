// Why a read of the Linux interface table failed: the step and the error number it met. The
// reader still gets the silent empty table; this is for diagnosis (tidewatch-ifdump prints it).
#pragma once

#include <string>

namespace tidewatch::stats::netlink {

struct ReadFailure {
  const char* step = nullptr;  // a fixed text such as "recvmsg"; nullptr: nothing failed
  int error = 0;               // the errno the step met; 0 when it has none

  explicit operator bool() const { return step != nullptr; }
};

// "recvmsg: ENOBUFS", "dump interrupted"; empty when nothing failed.
std::string Describe(const ReadFailure& failure);

}  // namespace tidewatch::stats::netlink
