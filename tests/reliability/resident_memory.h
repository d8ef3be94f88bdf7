// The resident size of this process, for the soak's memory figures.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace tidewatch::reliability {

// From /proc/self/statm (its second field counts resident pages); -1 where it cannot be read.
inline long ResidentKiB() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) {
    return -1;
  }
  long sizePages = 0;
  long residentPages = 0;
  const bool read = std::fscanf(statm, "%ld %ld", &sizePages, &residentPages) == 2;
  std::fclose(statm);
  return read ? residentPages * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

}  // namespace tidewatch::reliability
