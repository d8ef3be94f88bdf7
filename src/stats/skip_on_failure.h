// The one way a failure is dropped without a word: a step that fails with a std::exception is
// abandoned and the caller goes on with the next. Only failures are caught: the end of the
// program, which a toolkit may signal with an exception of another kind, passes through.
#pragma once

#include <exception>
#include <utility>

namespace tidewatch {

template <typename Step>
void SkipOnFailure(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (const std::exception&) {
  }
}

}  // namespace tidewatch
