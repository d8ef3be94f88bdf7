#include "stats/linux/link_details.h"

#include <linux/if.h>
#include <linux/if_arp.h>

#include <algorithm>

namespace tidewatch::stats::netlink {

namespace {

// A change in one of these bits makes a remembered speed stale; other flags, such as IFF_PROMISC,
// may flip without a new query.
constexpr uint32_t kSpeedRelevantFlags = IFF_UP | IFF_RUNNING | IFF_LOWER_UP;

template <typename Named>
bool SameName(const std::array<uint8_t, LinkAttributes::kMaxName>& cached, uint8_t cachedLength,
              const Named& link) {
  return cachedLength == link.nameLength &&
         std::equal(link.name.begin(), link.name.begin() + link.nameLength, cached.begin());
}

}  // namespace

void LinkDetails::BeginSnapshot(Clock::time_point now) {
  ++generation_;
  now_ = now;
  noted_.clear();
  nextEntry_ = 0;
  questions_.clear();
  // Answers that came after the deadline of an earlier snapshot go in first, so that what
  // they answer is not asked again.
  thread_.TakeLateAnswers(answers_);
  for (const LinkAnswer& answer : answers_) {
    Apply(answer);
  }
}

void LinkDetails::Note(const LinkAttributes& link) {
  const bool mayBeWireless = link.arpType == ARPHRD_ETHER && !link.neverWireless;
  const bool mayHaveSpeed = CanHaveSpeed(link);
  if (!mayBeWireless && !mayHaveSpeed) {
    noted_.push_back(kNothingNoted);  // nothing to ask, so nothing to remember
    return;
  }
  auto found = nextEntry_ < entries_.size() && entries_[nextEntry_].index == link.index
                   ? entries_.begin() + static_cast<ptrdiff_t>(nextEntry_)
                   : Find(link.index);
  const auto position = static_cast<uint32_t>(found - entries_.begin());
  if (found == entries_.end() || found->index != link.index) {
    Entry added;
    added.index = link.index;
    found = entries_.insert(found, added);
    if (found + 1 != entries_.end()) {
      // A row out of ifindex order: the entries after the new one moved.
      for (uint32_t& noted : noted_) {
        if (noted != kNothingNoted && noted >= position) {
          ++noted;
        }
      }
    }
  }
  Entry& entry = *found;
  if (entry.generation == 0 || !SameName(entry.name, entry.nameLength, link)) {
    entry = Entry{};
    entry.index = link.index;
    entry.name = link.name;
    entry.nameLength = link.nameLength;
    entry.wirelessKnown = !mayBeWireless;
  }
  entry.generation = generation_;
  entry.mayHaveSpeed = mayHaveSpeed;
  noted_.push_back(position);
  nextEntry_ = position + 1;

  LinkQuestion question;
  question.askWireless = !entry.wirelessKnown;
  if (!mayHaveSpeed) {
    entry.hasSpeed = false;  // asked afresh once the link has a carrier again
  } else {
    const uint32_t flags = link.flags & kSpeedRelevantFlags;
    const bool stillValid = entry.hasSpeed && entry.speedFlags == flags &&
                            entry.speedOperState == link.operState &&
                            entry.speedCarrierChanges == link.carrierChanges &&
                            (!entry.speedSupported || now_ < entry.speedExpiry);
    question.askSpeed = !stillValid;
    question.speedFlags = flags;
    question.operState = link.operState;
    question.carrierChanges = link.carrierChanges;
  }
  if (question.askWireless || question.askSpeed) {
    question.index = link.index;
    question.name = link.name;
    question.nameLength = link.nameLength;
    questions_.push_back(question);
  }
}

void LinkDetails::Refresh(Clock::time_point deadline) {
  // Late or busy, the questions are asked again by a later snapshot that still needs them.
  thread_.Exchange(questions_, answers_, deadline);
  for (const LinkAnswer& answer : answers_) {
    Apply(answer);
  }
}

LinkFacts LinkDetails::Facts(size_t position) const {
  if (noted_[position] == kNothingNoted) {
    return {};
  }
  const Entry& entry = entries_[noted_[position]];
  return LinkFacts{.wireless = entry.wireless, .speed = entry.mayHaveSpeed ? entry.speed : 0};
}

void LinkDetails::EndSnapshot() {
  noted_.clear();
  ClearBatch(questions_);
  ClearBatch(answers_);
  std::erase_if(entries_, [this](const Entry& entry) { return entry.generation != generation_; });
}

std::vector<LinkDetails::Entry>::iterator LinkDetails::Find(uint32_t index) {
  return std::lower_bound(entries_.begin(), entries_.end(), index,
                          [](const Entry& entry, uint32_t wanted) { return entry.index < wanted; });
}

void LinkDetails::Apply(const LinkAnswer& answer) {
  const LinkQuestion& question = answer.question;
  const auto found = Find(question.index);
  // The link left, or another took its index, while the question was out.
  if (found == entries_.end() || found->index != question.index ||
      !SameName(found->name, found->nameLength, question)) {
    return;
  }
  Entry& entry = *found;
  if (question.askWireless) {
    entry.wirelessKnown = true;
    entry.wireless = answer.wireless;
  }
  if (question.askSpeed) {
    entry.hasSpeed = answer.speedAnswer != SpeedAnswer::kNone;
    if (!entry.hasSpeed) {
      return;  // nothing was asked: the speed before stands, and is asked for again
    }
    entry.speedSupported = answer.speedAnswer == SpeedAnswer::kSpeed;
    entry.speed = answer.speed;
    entry.speedFlags = question.speedFlags;
    entry.speedOperState = question.operState;
    entry.speedCarrierChanges = question.carrierChanges;
    entry.speedExpiry = now_ + kSpeedLifetime + kLifetimeStagger * (question.index % 8);
  }
}

}  // namespace tidewatch::stats::netlink
