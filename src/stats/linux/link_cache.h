// The attributes of every link, as the last link dump and the link notifications since then
// describe them, by ifindex. Counters are not kept: each read asks for them afresh.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "stats/linux/link_reply_parser.h"
#include "stats/linux/stats_reply_parser.h"

namespace tidewatch::stats::netlink {

// The links are kept in ifindex order, the order in which the kernel dumps them, so that a
// read walks the cache beside the counters instead of looking each row's link up.
class LinkCache {
 public:
  // Takes the new attributes of one link; returns whether anything changed.
  bool Update(const LinkAttributes& link);
  // Makes the cache hold exactly `links`, the links of a complete link dump. The entries of
  // links that stay are reused, so a refill allocates only for new links.
  void Refill(std::span<const LinkAttributes> links);
  // Returns whether the link was known.
  bool Remove(uint32_t index);
  void Clear();

  // Whether `rows` holds exactly one row for every cached link and none for any other: a row
  // for an unknown link, a link without a row or a link with two rows is no match.
  bool Matches(std::span<const LinkCounters> rows);
  // The link of each row of the latest rows that Matches() found to match, in their order,
  // with the row: visit(link, row). Rows in the cache's own order cost no lookup.
  template <typename Visit>
  void ForEachMatched(std::span<const LinkCounters> rows, Visit&& visit) const {
    const bool inOrder = MatchedInOrder() && rows.size() == entries_.size();
    for (size_t at = 0; at < rows.size(); ++at) {
      visit(inOrder ? entries_[at].attributes : *Find(rows[at].index), rows[at]);
    }
  }
  // Whether the rows of the latest match came in the cache's own order, as they do from the
  // kernel, and nothing changed since.
  bool MatchedInOrder() const { return inCacheOrder_ && matchedVersion_ == version_; }
  const LinkAttributes* Find(uint32_t index) const;
  size_t Size() const { return entries_.size(); }
  // The links by position, 0 to Size() - 1, in ifindex order; positions hold while Version()
  // does.
  const LinkAttributes& At(size_t position) const { return entries_[position].attributes; }
  // Counts the changes of what the cache holds: equal values, equal contents.
  uint64_t Version() const { return version_; }
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const Entry& entry : entries_) {
      visit(entry.attributes);
    }
  }

 private:
  struct Entry {
    LinkAttributes attributes;
    // 32 bits each, so that an entry is 96 bytes. A count wraps only after 68 years of two
    // reads a second, and a stale entry that then looks matched or refilled makes the next
    // match fail: the cache is filled afresh.
    uint32_t matchedRound = 0;  // the last Matches() that found this link's row
    uint32_t refill = 0;        // the last refill that described this link
  };
  // Where the entry of `index` is, or would go.
  std::vector<Entry>::iterator Place(uint32_t index);
  void RefillInAnyOrder(std::span<const LinkAttributes> links);

  std::vector<Entry> entries_;  // by index, each index once
  uint32_t round_ = 0;
  uint32_t refill_ = 0;
  uint64_t version_ = 0;
  uint64_t matchedVersion_ = 0;  // the version the latest match was found for
  bool inCacheOrder_ = false;    // whether the rows of the latest match came in the cache's order
};

}  // namespace tidewatch::stats::netlink
