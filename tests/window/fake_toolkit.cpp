/*
 * Holds the window's state in memory and turns the calls that change it into log lines, so a test
 * reads back both the result and the order of steps. Events reach a pass by two routes: posted
 * ones wait in a queue, scheduled ones wait under a pass number until that pass begins. Setters
 * and screen reads with a failure count above zero use up one count and throw before they change
 * or log anything.
 */
#include "fake_toolkit.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "window/layout.h"

namespace tidewatch::window::testing {

namespace {

std::string TwipsText(float twips) {
  // The erase stops at the decimal point, so zeros of the whole part survive: 0 gives "0.000000",
  // then "0.", then "0".
  std::string text = std::to_string(twips);
  // "12350.000000" reads better as "12350".
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) {
    // Works per UTF-16 code unit, so a character stored as a surrogate pair becomes two question
    // marks.
    narrow += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return narrow;
}

FakeToolkit::FakeToolkit() {
  for (const ControlDesign& control : WindowLayout()) {
    if (control.kind == ControlKind::kLabel) {
      captions_[control.id] = std::u16string(control.text);
    }
  }
}

std::u16string FakeToolkit::Caption(ControlId label) const {
  const auto found = captions_.find(label);
  if (found == captions_.end()) {
    throw std::logic_error("no label " + std::string(ControlName(label)));
  }
  return found->second;
}

void FakeToolkit::SetCaption(ControlId label, std::u16string_view text) {
  // Without this check, the assignment through operator[] would quietly create a caption for a
  // control that is no label.
  if (!captions_.contains(label)) {
    throw std::logic_error("no label " + std::string(ControlName(label)));
  }
  captions_[label] = std::u16string(text);
  log.push_back("set " + std::string(ControlName(label)) + " " + Narrow(text));
}

void FakeToolkit::ProcessPendingEvents() {
  // Counted before the arrivals are looked up, so an event scheduled for passes + 1 runs in the
  // very next pass, behind those already posted.
  ++passes;
  log.push_back("pass " + std::to_string(passes));
  const auto [first, last] = arrivals_.equal_range(passes);
  for (auto it = first; it != last; ++it) {
    pending_.push_back(std::move(it->second));
  }
  arrivals_.erase(first, last);
  // Only what waits now runs in this pass; what these events post waits for the next one.
  std::deque<std::function<void()>> thisPass;
  // An event may call this method again: the nested pass gets its own number and takes only newly
  // queued events, and the rest of this batch runs after it returns.
  thisPass.swap(pending_);
  while (!thisPass.empty()) {
    auto event = std::move(thisPass.front());
    thisPass.pop_front();
    try {
      event();
    } catch (...) {
      // The program ended inside the event: whatever had not run yet never runs.
      pending_.clear();
      throw;
    }
  }
}

MessageResult FakeToolkit::ShowMessage(const MessageBoxRequest& request) {
  boxes.push_back(request);
  log.push_back("box " + Narrow(request.title));
  if (answers.empty()) {
    return MessageResult::kOk;
  }
  const MessageResult answer = answers.front();
  answers.pop_front();
  return answer;
}

ScreenArea FakeToolkit::PrimaryWorkArea() const {
  // Shares its count with WorkAreas: a count of 2 is used up by one call to each.
  if (failingScreenReads > 0) {
    --failingScreenReads;
    throw std::runtime_error("work area unavailable");
  }
  return primaryWorkArea;
}

std::vector<ScreenArea> FakeToolkit::WorkAreas() const {
  if (failingScreenReads > 0) {
    --failingScreenReads;
    throw std::runtime_error("work areas unavailable");
  }
  return workAreas;
}

void FakeToolkit::SetWindowTitle(std::u16string_view text) {
  windowTitle = std::u16string(text);
  log.push_back("title " + Narrow(text));
}

void FakeToolkit::SetLeft(float twips) {
  if (failingSetLeft > 0) {
    --failingSetLeft;
    throw std::runtime_error("cannot move the window");
  }
  left = twips;
  log.push_back("left " + TwipsText(twips));
}

void FakeToolkit::SetTop(float twips) {
  if (failingSetTop > 0) {
    --failingSetTop;
    throw std::runtime_error("cannot move the window");
  }
  top = twips;
  log.push_back("top " + TwipsText(twips));
}

void FakeToolkit::SetState(WindowState newState) {
  state = newState;
  log.push_back(newState == WindowState::kMinimized ? "state minimized" : "state normal");
}

void FakeToolkit::ResetMousePointer() {
  ++pointerResets;
  log.push_back("reset pointer");
}

void FakeToolkit::EndProgram() {
  log.push_back("end");
  throw ProgramEnded{};
}

void FakeToolkit::Post(std::function<void()> event) {
  pending_.push_back(std::move(event));
}

void FakeToolkit::PostBeforePass(int pass, std::function<void()> event) {
  // Matched by exact number, so an event for a pass that has already begun never runs.
  arrivals_.emplace(pass, std::move(event));
}

std::vector<std::string> FakeToolkit::LogSince(size_t first) const {
  // An index past the end is clamped and gives an empty list.
  return {log.begin() + static_cast<std::ptrdiff_t>(std::min(first, log.size())), log.end()};
}

}  // namespace tidewatch::window::testing
