// A scripted stand-in for the windowing toolkit: it keeps the captions and the window's
// rectangle, runs queued events in passes like the real event loop, answers message boxes from
// a script and logs every call, so that tests can follow the handlers step by step.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "window/controls.h"
#include "window/toolkit.h"

namespace tidewatch::window::testing {

// What EndProgram throws. Deliberately no std::exception, so the window's failure guards
// cannot swallow the end of the program.
struct ProgramEnded {};

// A 7-bit rendering of a caption for logs and assertions.
std::string Narrow(std::u16string_view text);

class FakeToolkit : public Toolkit {
 public:
  FakeToolkit();

  std::u16string Caption(ControlId label) const override;
  void SetCaption(ControlId label, std::u16string_view text) override;
  void ProcessPendingEvents() override;
  MessageResult ShowMessage(const MessageBoxRequest& request) override;
  ScreenArea PrimaryWorkArea() const override;
  std::vector<ScreenArea> WorkAreas() const override;
  void SetWindowTitle(std::u16string_view text) override;
  float Left() const override { return left; }
  float Top() const override { return top; }
  void SetLeft(float twips) override;
  void SetTop(float twips) override;
  float Width() const override { return width; }
  float Height() const override { return height; }
  WindowState State() const override { return state; }
  void SetState(WindowState newState) override;
  std::chrono::steady_clock::time_point Now() const override { return now; }
  void ResetMousePointer() override;
  [[noreturn]] void EndProgram() override;

  // Queues an event for the next pass of the event loop.
  void Post(std::function<void()> event);
  // Queues an event that arrives just before the given pass (counted over the whole run, from
  // 1) begins, so it runs in that pass.
  void PostBeforePass(int pass, std::function<void()> event);
  // Appends a line of the test's own to the log, so that nested events show where they ran.
  void Note(std::string line) { log.push_back(std::move(line)); }

  std::string CaptionText(ControlId label) const { return Narrow(Caption(label)); }
  // The log from the given entry on.
  std::vector<std::string> LogSince(size_t first) const;

  // Window and screens, in twips.
  ScreenArea primaryWorkArea{0, 0, 15360, 11520};
  std::vector<ScreenArea> workAreas{primaryWorkArea};
  std::u16string windowTitle = u"Tidewatch:";
  float left = 0;
  float top = 0;
  float width = 3150;
  float height = 1185;
  WindowState state = WindowState::kNormal;

  // The clock stands still until the test moves it.
  std::chrono::steady_clock::time_point now{};
  void Advance(std::chrono::steady_clock::duration by) { now += by; }

  // Failure injection: the next n calls of each kind throw std::runtime_error.
  int failingSetLeft = 0;
  int failingSetTop = 0;
  mutable int failingScreenReads = 0;

  // Answers for the coming message boxes, in order; without one the box answers OK.
  std::deque<MessageResult> answers;
  std::vector<MessageBoxRequest> boxes;

  int passes = 0;
  int pointerResets = 0;
  // "pass N", "set <control> <text>", "title <text>", "box <title>", "left <twips>",
  // "top <twips>", "state minimized", "reset pointer", "end", and the test's own notes.
  std::vector<std::string> log;

 private:
  std::map<ControlId, std::u16string> captions_;
  std::deque<std::function<void()>> pending_;
  std::multimap<int, std::function<void()>> arrivals_;
};

}  // namespace tidewatch::window::testing
