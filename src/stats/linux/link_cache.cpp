#include "stats/linux/link_cache.h"

#include <algorithm>

namespace tidewatch::stats::netlink {

std::vector<LinkCache::Entry>::iterator LinkCache::Place(uint32_t index) {
  // A dump names the links in ascending order, so a refill mostly appends.
  if (entries_.empty() || entries_.back().attributes.index < index) {
    return entries_.end();
  }
  return std::lower_bound(
      entries_.begin(), entries_.end(), index,
      [](const Entry& entry, uint32_t wanted) { return entry.attributes.index < wanted; });
}

bool LinkCache::Update(const LinkAttributes& link) {
  auto place = Place(link.index);
  if (place == entries_.end() || place->attributes.index != link.index) {
    place = entries_.insert(place, Entry{});
  } else if (place->attributes == link) {
    place->refill = refill_;
    return false;
  }
  place->attributes = link;
  place->refill = refill_;
  ++version_;
  return true;
}

void LinkCache::Refill(std::span<const LinkAttributes> links) {
  ++refill_;
  const bool ascending =
      std::adjacent_find(links.begin(), links.end(), [](const auto& a, const auto& b) {
        return a.index >= b.index;
      }) == links.end();
  if (!ascending) {
    RefillInAnyOrder(links);
    return;
  }
  entries_.reserve(links.size());
  for (const LinkAttributes& link : links) {
    Update(link);
  }
  if (std::erase_if(entries_, [this](const Entry& entry) { return entry.refill != refill_; }) > 0) {
    ++version_;
  }
}

// A dump in another order, or one that names a link twice (the later message wins, as it would
// as a notification): the entries are made again in index order, which inserting each in place
// would cost a shift of the table for.
void LinkCache::RefillInAnyOrder(std::span<const LinkAttributes> links) {
  std::vector<const LinkAttributes*> byIndex;
  byIndex.reserve(links.size());
  for (const LinkAttributes& link : links) {
    byIndex.push_back(&link);
  }
  // Equal indexes keep the dump's order: the pointers into it ascend.
  std::sort(byIndex.begin(), byIndex.end(), [](const auto* a, const auto* b) {
    return a->index != b->index ? a->index < b->index : a < b;
  });
  std::vector<Entry> fresh;
  fresh.reserve(byIndex.size());
  for (const LinkAttributes* link : byIndex) {
    if (!fresh.empty() && fresh.back().attributes.index == link->index) {
      fresh.back().attributes = *link;
    } else {
      fresh.push_back(Entry{*link, 0, refill_});
    }
  }
  const bool same =
      std::equal(fresh.begin(), fresh.end(), entries_.begin(), entries_.end(),
                 [](const Entry& a, const Entry& b) { return a.attributes == b.attributes; });
  entries_.swap(fresh);
  if (!same) {
    ++version_;
  }
}

bool LinkCache::Remove(uint32_t index) {
  const auto place = Place(index);
  if (place == entries_.end() || place->attributes.index != index) {
    return false;
  }
  entries_.erase(place);
  ++version_;
  return true;
}

void LinkCache::Clear() {
  entries_.clear();
  ++version_;
}

bool LinkCache::Matches(std::span<const LinkCounters> rows) {
  inCacheOrder_ = false;
  if (rows.size() != entries_.size()) {
    return false;
  }
  // Rows in the cache's order name every link once: the cache holds each index once.
  if (std::equal(rows.begin(), rows.end(), entries_.begin(),
                 [](const LinkCounters& row, const Entry& entry) {
                   return row.index == entry.attributes.index;
                 })) {
    inCacheOrder_ = true;
    matchedVersion_ = version_;
    return true;
  }
  ++round_;
  for (const LinkCounters& row : rows) {
    const auto entry = Place(row.index);
    // A link the cache does not know, or one whose row came twice.
    if (entry == entries_.end() || entry->attributes.index != row.index ||
        entry->matchedRound == round_) {
      return false;
    }
    entry->matchedRound = round_;
  }
  return true;  // as many rows as links, each a different known link: every link has its row
}

const LinkAttributes* LinkCache::Find(uint32_t index) const {
  const auto found = std::lower_bound(
      entries_.begin(), entries_.end(), index,
      [](const Entry& entry, uint32_t wanted) { return entry.attributes.index < wanted; });
  return found == entries_.end() || found->attributes.index != index ? nullptr : &found->attributes;
}

}  // namespace tidewatch::stats::netlink
