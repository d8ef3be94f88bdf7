/*
 * Turns the text of /proc/net/dev into one row of counters per line after the headings, asking the
 * caller's indexOf which link a name means. Take parses the whole lines of a piece and returns how
 * much it used; the caller must pass the unfinished rest again, in front of the next piece. A line
 * that does not parse ends the reading with nullopt.
 */
#include "stats/linux/proc_net_dev_parser.h"

#include <array>
#include <charconv>

namespace tidewatch::stats::netlink {

namespace {

constexpr size_t kColumns = 16;

// The next number of `text`, after spaces; false when there is none.
bool TakeNumber(std::string_view& text, uint64_t& value) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return false;
  }
  text.remove_prefix(start);
  // from_chars skips no spaces itself, and refuses a minus sign or a value beyond 64 bits.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) {
    return false;
  }
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool ParseLine(std::string_view line, const IndexOfName& indexOf, LinkCounters& counters) {
  // A name holds no colon or space; the kernel pads it on the left.
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  std::string_view name = line.substr(0, colon);
  // For a name of spaces alone the search gives npos, which min cuts to the name's length: it
  // becomes empty and is refused below.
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
  // Columns 0 to 7 count what was received and 8 to 15 what was sent, so packets are at 1 and 9.
  counters = LinkCounters{.index = *index,
                          .rxPackets = Low32(column[1]),
                          .txPackets = Low32(column[9]),
                          .rxBytes = Low32(column[0]),
                          .txBytes = Low32(column[8]),
                          .rxErrors = Low32(column[2]),
                          .txErrors = Low32(column[10]),
                          .rxDropped = Low32(column[3]),
                          .txDropped = Low32(column[11]),
                          .multicast = Low32(column[7]),
                          .rxNohandler = 0};
  return true;
}

}  // namespace

std::optional<size_t> ProcNetDevLines::Take(std::string_view text) {
  size_t taken = 0;
  for (size_t end = 0; (end = text.find('\n', taken)) != std::string_view::npos; taken = end + 1) {
    // The count lasts across calls, so the headings are skipped only at the file's start.
    if (lines_++ < kHeadingLines) {
      continue;
    }
    // The row is added before its line is parsed: after nullopt the last row is not filled in.
    if (!ParseLine(text.substr(taken, end - taken), indexOf_, counters_.emplace_back())) {
      return std::nullopt;
    }
  }
  return taken;
}

bool ParseProcNetDev(std::string_view text, const IndexOfName& indexOf,
                     std::vector<LinkCounters>& counters) {
  ProcNetDevLines lines(indexOf, counters);
  // The file ends with a newline: a rest after the last is a line cut off.
  return lines.Take(text) == text.size() && lines.Whole();
}

}  // namespace tidewatch::stats::netlink
