/*
 * Turns a failure into one line of text: the step, then the errno's symbolic name, or its number
 * when it has none.
 */
#include "stats/linux/read_failure.h"

#include <cstring>

namespace tidewatch::stats::netlink {

std::string Describe(const ReadFailure& failure) {
  if (!failure) {
    return {};
  }
  std::string text = failure.step;
  if (failure.error != 0) {
    const char* name = strerrorname_np(failure.error);
    text += ": ";
    text += name != nullptr ? std::string(name) : std::to_string(failure.error);
  }
  return text;
}

}  // namespace tidewatch::stats::netlink
