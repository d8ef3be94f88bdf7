#include "window/qt/descriptor_limit.h"

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace tidewatch::window::qt {
namespace {

// The descriptors open now, the standard three where /proc cannot tell.
size_t OpenDescriptors() {
  std::error_code error;
  size_t open = 0;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end;
       !error && entry != end; entry.increment(error)) {
    ++open;
  }
  // The listing's own descriptor is among those it listed.
  return error || open == 0 ? 3 : open - 1;
}

}  // namespace

DescriptorRoom RaiseDescriptorLimit(size_t needed) {
  DescriptorRoom room;
  room.needed = needed;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return room;
  }
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      limit = raised;
    }
  }
  room.limit = limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(limit.rlim_cur);
  room.open = OpenDescriptors();
  return room;
}

}  // namespace tidewatch::window::qt
