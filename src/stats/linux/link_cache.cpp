#include "stats/linux/link_cache.h"

namespace tidewatch::stats::netlink {

bool LinkCache::Update(const LinkAttributes& link) {
  const auto [entry, added] = entries_.try_emplace(link.index);
  entry->second.refill = refill_;
  if (!added && entry->second.attributes == link) {
    return false;
  }
  entry->second.attributes = link;
  return true;
}

void LinkCache::Refill(std::span<const LinkAttributes> links) {
  ++refill_;
  for (const LinkAttributes& link : links) {
    Update(link);
  }
  std::erase_if(entries_, [this](const auto& item) { return item.second.refill != refill_; });
}

bool LinkCache::Remove(uint32_t index) {
  return entries_.erase(index) != 0;
}

bool LinkCache::Matches(std::span<const LinkCounters> rows) {
  if (rows.size() != entries_.size()) {
    return false;
  }
  ++round_;
  for (const LinkCounters& row : rows) {
    const auto entry = entries_.find(row.index);
    // A link the cache does not know, or one whose row came twice.
    if (entry == entries_.end() || entry->second.matchedRound == round_) {
      return false;
    }
    entry->second.matchedRound = round_;
  }
  return true;  // as many rows as links, each a different known link: every link has its row
}

const LinkAttributes* LinkCache::Find(uint32_t index) const {
  const auto entry = entries_.find(index);
  return entry == entries_.end() ? nullptr : &entry->second.attributes;
}

}  // namespace tidewatch::stats::netlink
