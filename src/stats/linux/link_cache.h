// The attributes of every link, as the last link dump and the link notifications since then
// describe them, by ifindex. Counters are not kept: each read asks for them afresh.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

#include "stats/linux/link_reply_parser.h"
#include "stats/linux/stats_reply_parser.h"

namespace tidewatch::stats::netlink {

class LinkCache {
 public:
  // Takes the new attributes of one link; returns whether anything changed.
  bool Update(const LinkAttributes& link);
  // Makes the cache hold exactly `links`, the links of a complete link dump. The entries of
  // links that stay are reused, so a refill allocates only for new links.
  void Refill(std::span<const LinkAttributes> links);
  // Returns whether the link was known.
  bool Remove(uint32_t index);
  void Clear() { entries_.clear(); }

  // Whether `rows` holds exactly one row for every cached link and none for any other: a row
  // for an unknown link, a link without a row or a link with two rows is no match.
  bool Matches(std::span<const LinkCounters> rows);
  const LinkAttributes* Find(uint32_t index) const;
  size_t Size() const { return entries_.size(); }
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const auto& [index, entry] : entries_) {
      visit(entry.attributes);
    }
  }

 private:
  struct Entry {
    LinkAttributes attributes;
    uint64_t matchedRound = 0;  // the last Matches() that found this link's row
    uint64_t refill = 0;        // the last refill that described this link
  };
  std::unordered_map<uint32_t, Entry> entries_;
  uint64_t round_ = 0;
  uint64_t refill_ = 0;
};

}  // namespace tidewatch::stats::netlink
