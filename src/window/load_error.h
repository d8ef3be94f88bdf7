// What the load-error box of start-up says about a failed step.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "window/toolkit.h"

namespace tidewatch::window {

// A failure that carries its own error number, for the parts of the program that have one to
// report (the reader factory, the toolkit).
class NumberedError : public std::runtime_error {
 public:
  NumberedError(int32_t number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int32_t Number() const { return number_; }

 private:
  int32_t number_;
};

struct FailureReport {
  int32_t number = 0;
  std::u16string description;
};

inline constexpr int32_t kOutOfMemoryNumber = 7;
inline constexpr int32_t kGeneralFailureNumber = 5;

// A NumberedError keeps its number and text; std::bad_alloc is number 7, "Out of memory";
// every other failure is number 5 with the failure's own message as description. Messages
// are taken as UTF-8.
FailureReport DescribeFailure(const std::exception& failure);

// The box: "Error <number>: <description>", "in Form_Load", "The error occured at line: 0",
// titled "Error", Abort/Retry/Ignore with Abort as default, critical icon.
MessageBoxRequest LoadErrorBox(const FailureReport& report);

}  // namespace tidewatch::window
