#include "stats/linux/proc_counters.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>

#include "stats/linux/proc_net_dev_parser.h"

namespace tidewatch::stats::netlink {

namespace {

std::string_view NameOf(const LinkAttributes& link) {
  return {reinterpret_cast<const char*>(link.name.data()), link.nameLength};
}

}  // namespace

ProcCounters::Result ProcCounters::Read(const LinkCache& cache, std::vector<LinkCounters>& counters,
                                        ReadFailure& failure) {
  static constexpr char kPath[] = "/proc/net/dev";
  static constexpr size_t kMaxText = 64 * 1024 * 1024;
  text_.resize(std::max(text_.size(), kFirstText));
  ssize_t got = 0;
  for (;;) {
    got = calls_.ReadFile(kPath, text_.data(), text_.size());
    if (got < 0 || static_cast<size_t>(got) < text_.size() || text_.size() >= kMaxText) {
      break;
    }
    text_.resize(text_.size() * 2);  // it may hold more than was read
  }
  if (got < 0 || static_cast<size_t>(got) >= text_.size()) {
    failure = ReadFailure{"read /proc/net/dev", got < 0 ? errno : 0};
    return Result::kFailed;
  }
  counters.clear();
  size_t next = 0;  // the cache's link the next line names while both orders agree
  const bool parsed = ParseProcNetDev(
      std::string_view(text_.data(), static_cast<size_t>(got)),
      [&](std::string_view name) -> std::optional<uint32_t> {
        if (next >= cache.Size() || NameOf(cache.At(next)) != name) {
          const std::optional<size_t> position = PositionOf(cache, name);
          if (!position) {
            return std::nullopt;
          }
          next = *position;
        }
        return cache.At(next++).index;
      },
      counters);
  if (!parsed) {
    return Result::kUnknownName;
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
  std::vector<char>().swap(text_);
  decltype(positionByName_)().swap(positionByName_);
  indexedVersion_.reset();
#if defined(__GLIBC__)
  // The heap keeps what is freed (the meter raises its trim threshold, so that reads do not
  // fault the same pages in again); what a stall took is handed back at once.
  malloc_trim(0);
#endif
}

}  // namespace tidewatch::stats::netlink
