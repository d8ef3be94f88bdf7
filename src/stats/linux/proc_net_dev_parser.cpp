#include "stats/linux/proc_net_dev_parser.h"

#include <array>
#include <charconv>

namespace tidewatch::stats::netlink {

namespace {

constexpr size_t kHeadingLines = 2;
constexpr size_t kColumns = 16;

// The next number of `text`, after spaces; false when there is none.
bool TakeNumber(std::string_view& text, uint64_t& value) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return false;
  }
  text.remove_prefix(start);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) {
    return false;
  }
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool ParseLine(std::string_view line,
               const std::function<std::optional<uint32_t>(std::string_view)>& indexOf,
               LinkCounters& counters) {
  // A name holds no colon or space; the kernel pads it on the left.
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  std::string_view name = line.substr(0, colon);
  name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
  const std::optional<uint32_t> index = indexOf(name);
  if (name.empty() || !index) {
    return false;
  }
  std::string_view rest = line.substr(colon + 1);
  std::array<uint64_t, kColumns> column{};
  for (uint64_t& value : column) {
    if (!TakeNumber(rest, value)) {
      return false;
    }
  }
  if (rest.find_first_not_of(' ') != std::string_view::npos) {
    return false;
  }
  counters = LinkCounters{.index = *index,
                          .rxPackets = column[1],
                          .txPackets = column[9],
                          .rxBytes = column[0],
                          .txBytes = column[8],
                          .rxErrors = column[2],
                          .txErrors = column[10],
                          .rxDropped = column[3],
                          .txDropped = column[11],
                          .multicast = column[7],
                          .rxNohandler = 0};
  return true;
}

}  // namespace

bool ParseProcNetDev(std::string_view text,
                     const std::function<std::optional<uint32_t>(std::string_view)>& indexOf,
                     std::vector<LinkCounters>& counters) {
  size_t lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      return false;  // the file ends with a newline: this line was cut off
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (lineNumber++ < kHeadingLines) {
      continue;
    }
    if (!ParseLine(line, indexOf, counters.emplace_back())) {
      return false;
    }
  }
  return lineNumber >= kHeadingLines;
}

}  // namespace tidewatch::stats::netlink
