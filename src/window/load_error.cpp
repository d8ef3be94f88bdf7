/*
 * Sorts a std::exception by its dynamic type into a number with UTF-16 text, and words such a
 * report as a message box request without showing it.
 */
#include "window/load_error.h"

#include <new>
#include <string>

#include "stats/utf8.h"

namespace tidewatch::window {

FailureReport DescribeFailure(const std::exception& failure) {
  // On a mismatch the pointer form of dynamic_cast gives null rather than throwing, so control
  // falls through to the next test.
  if (const auto* numbered = dynamic_cast<const NumberedError*>(&failure)) {
    return {numbered->Number(), stats::DecodeUtf8(numbered->what())};
  }
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
    return {kOutOfMemoryNumber, u"Out of memory"};
  }
  return {kGeneralFailureNumber, stats::DecodeUtf8(failure.what())};
}

MessageBoxRequest LoadErrorBox(const FailureReport& report) {
  MessageBoxRequest request;
  // The number's text is ASCII digits, perhaps after a minus, so widening it char by char gives
  // valid UTF-16.
  const std::string number = std::to_string(report.number);
  request.text = u"Error " + std::u16string(number.begin(), number.end()) + u": " +
                 report.description + u"\r\nin Form_Load\r\nThe error occured at line: 0";
  request.title = u"Error";
  request.buttons = MessageButtons::kAbortRetryIgnore;
  request.icon = MessageIcon::kCritical;
  request.defaultButton = MessageResult::kAbort;
  return request;
}

}  // namespace tidewatch::window
