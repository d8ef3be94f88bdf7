#include "stats/linux/link_details.h"

#include <linux/if.h>
#include <linux/if_arp.h>

#include <algorithm>

namespace tidewatch::stats::netlink {

namespace {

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
    noted_.push_back(nullptr);  // nothing to ask, so nothing to remember
    return;
  }
  Entry& entry = entries_[link.index];
  if (entry.generation == 0 || !SameName(entry.name, entry.nameLength, link)) {
    entry = Entry{};
    entry.name = link.name;
    entry.nameLength = link.nameLength;
    entry.wirelessKnown = !mayBeWireless;
  }
  entry.generation = generation_;
  entry.mayHaveSpeed = mayHaveSpeed;
  noted_.push_back(&entry);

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
  const Entry* entry = noted_[position];
  if (entry == nullptr) {
    return {};
  }
  return LinkFacts{.wireless = entry->wireless, .speed = entry->mayHaveSpeed ? entry->speed : 0};
}

void LinkDetails::EndSnapshot() {
  noted_.clear();
  ClearBatch(questions_);
  ClearBatch(answers_);
  std::erase_if(entries_,
                [this](const auto& item) { return item.second.generation != generation_; });
}

void LinkDetails::Apply(const LinkAnswer& answer) {
  const LinkQuestion& question = answer.question;
  const auto found = entries_.find(question.index);
  // The link left, or another took its index, while the question was out.
  if (found == entries_.end() ||
      !SameName(found->second.name, found->second.nameLength, question)) {
    return;
  }
  Entry& entry = found->second;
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
