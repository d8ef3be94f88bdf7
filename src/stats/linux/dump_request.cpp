/*
 * Builds the rtnetlink dump requests as fixed-size structs: a shared template zeroes one and fills
 * its netlink header, then each maker adds family and filter.
 */
#include "stats/linux/dump_request.h"

namespace tidewatch::stats::netlink {

namespace {

template <typename Request>
Request MakeDumpRequest(uint16_t type) {
  Request request{};
  // Counts everything after the header too: 40 bytes for a link dump, its mask attribute included.
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  return request;
}

}  // namespace

LinkDumpRequest MakeLinkDumpRequest(bool withCounters) {
  auto request = MakeDumpRequest<LinkDumpRequest>(RTM_GETLINK);
  request.info.ifi_family = AF_UNSPEC;
  // Attribute header plus payload: 4 + 4 = 8 bytes.
  request.maskHeader.rta_len = RTA_LENGTH(sizeof request.mask);
  request.maskHeader.rta_type = IFLA_EXT_MASK;
  // Zero sets no filter bit, so counters are sent.
  request.mask = withCounters ? 0 : RTEXT_FILTER_SKIP_STATS;
  return request;
}

StatsDumpRequest MakeStatsDumpRequest() {
  auto request = MakeDumpRequest<StatsDumpRequest>(RTM_GETSTATS);
  request.stats.family = AF_UNSPEC;
  request.stats.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
  return request;
}

}  // namespace tidewatch::stats::netlink
