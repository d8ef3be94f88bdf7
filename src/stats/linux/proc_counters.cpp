#include "stats/linux/proc_counters.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace tidewatch::stats::netlink {

namespace {

std::string_view NameOf(const LinkAttributes& link) {
  return {reinterpret_cast<const char*>(link.name.data()), link.nameLength};
}

}  // namespace

ProcCounters::Result ProcCounters::Read(const LinkCache& cache, std::vector<LinkCounters>& counters,
                                        ReadFailure& failure) {
  static constexpr char kPath[] = "/proc/net/dev";
  readSinceRelease_ = true;
  counters.clear();
  counters.reserve(cache.Size());  // a line a link: the table is made at its size at once
  size_t next = 0;                 // the cache's link the next line names while both orders agree
  const IndexOfName indexOf = [&](std::string_view name) -> std::optional<uint32_t> {
    if (next >= cache.Size() || NameOf(cache.At(next)) != name) {
      const std::optional<size_t> position = PositionOf(cache, name);
      if (!position) {
        return std::nullopt;
      }
      next = *position;
    }
    return cache.At(next++).index;
  };
  ProcNetDevLines lines(indexOf, counters);
  const int fd = RetryOnInterrupt([&] { return calls_.OpenFile(kPath); });
  const Result result = fd < 0 ? Result::kFailed : ReadLines(fd, lines);
  if (result == Result::kFailed) {
    failure = ReadFailure{"read /proc/net/dev", errno};
  }
  if (fd >= 0) {
    const int error = errno;
    calls_.Close(fd);
    errno = error;
  }
  if (result != Result::kRead) {
    return result;
  }
  // Rows come in the kernel's ifindex order, as the counters dump gives them.
  const auto byIndex = [](const LinkCounters& a, const LinkCounters& b) {
    return a.index < b.index;
  };
  if (!std::is_sorted(counters.begin(), counters.end(), byIndex)) {
    std::sort(counters.begin(), counters.end(), byIndex);
  }
  return Result::kRead;
}

// A read of a file of the kernel continues where the one before it ended, and a part ends
// anywhere in a line: the unfinished line is kept at the buffer's start for the next.
ProcCounters::Result ProcCounters::ReadLines(int fd, ProcNetDevLines& lines) {
  std::array<char, kReadPart> part;
  size_t kept = 0;
  for (;;) {
    const ssize_t got =
        RetryOnInterrupt([&] { return calls_.Read(fd, part.data() + kept, part.size() - kept); });
    if (got < 0) {
      return Result::kFailed;
    }
    if (got == 0) {
      // The file ends with a whole line; anything kept is one cut off.
      return kept == 0 && lines.Whole() ? Result::kRead : Result::kUnknownName;
    }
    const size_t filled = kept + static_cast<size_t>(got);
    const std::optional<size_t> taken = lines.Take(std::string_view(part.data(), filled));
    if (!taken) {
      return Result::kUnknownName;
    }
    // A line longer than the buffer, which the kernel never writes, leaves no room: the next
    // read gives nothing, as at the file's end, and the line counts as cut off.
    kept = filled - *taken;
    std::memmove(part.data(), part.data() + *taken, kept);
  }
}

std::optional<size_t> ProcCounters::PositionOf(const LinkCache& cache, std::string_view name) {
  if (indexedVersion_ != cache.Version()) {
    positionByName_.clear();
    positionByName_.reserve(cache.Size());
    for (size_t position = 0; position < cache.Size(); ++position) {
      positionByName_.emplace(NameOf(cache.At(position)), position);
    }
    indexedVersion_ = cache.Version();
    ++nameIndexBuilds_;
  }
  const auto found = positionByName_.find(name);
  return found == positionByName_.end() ? std::nullopt : std::optional(found->second);
}

void ProcCounters::Release() {
  if (!Holds()) {
    return;
  }
  decltype(positionByName_)().swap(positionByName_);
  indexedVersion_.reset();
  readSinceRelease_ = false;
#if defined(__GLIBC__)
  // The heap keeps what is freed (the meter raises its trim threshold, so that reads do not
  // fault the same pages in again); what a stall took is handed back at once.
  malloc_trim(0);
#endif
}

}  // namespace tidewatch::stats::netlink
