// A toolkit that hands every call to another one and keeps count of how deep the passes of the
// event loop are nested at the moment, so that a test sees whether a table read ran inside a
// handler's pass (nested) or straight from the event loop.
#pragma once

#include <cstdlib>
#include <vector>

#include "window/toolkit.h"

namespace tidewatch::window::testing {

class PassDepthToolkit final : public Toolkit {
 public:
  explicit PassDepthToolkit(Toolkit& inner) : inner_(inner) {}

  // Passes under way now, and the most there were at once.
  int depth = 0;
  int deepest = 0;

  void ProcessPendingEvents() override {
    ++depth;
    deepest = depth > deepest ? depth : deepest;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth};
    inner_.ProcessPendingEvents();
  }

  std::u16string Caption(ControlId label) const override { return inner_.Caption(label); }
  void SetCaption(ControlId label, std::u16string_view text) override {
    inner_.SetCaption(label, text);
  }
  MessageResult ShowMessage(const MessageBoxRequest& request) override {
    return inner_.ShowMessage(request);
  }
  ScreenArea PrimaryWorkArea() const override { return inner_.PrimaryWorkArea(); }
  std::vector<ScreenArea> WorkAreas() const override { return inner_.WorkAreas(); }
  float Left() const override { return inner_.Left(); }
  float Top() const override { return inner_.Top(); }
  void SetLeft(float twips) override { inner_.SetLeft(twips); }
  void SetTop(float twips) override { inner_.SetTop(twips); }
  float Width() const override { return inner_.Width(); }
  float Height() const override { return inner_.Height(); }
  void SetWindowTitle(std::u16string_view text) override { inner_.SetWindowTitle(text); }
  WindowState State() const override { return inner_.State(); }
  void SetState(WindowState state) override { inner_.SetState(state); }
  std::chrono::steady_clock::time_point Now() const override { return inner_.Now(); }
  void ResetMousePointer() override { inner_.ResetMousePointer(); }
  [[noreturn]] void EndProgram() override {
    inner_.EndProgram();
    std::abort();  // never reached: the inner toolkit's end does not return either
  }

 private:
  Toolkit& inner_;
};

}  // namespace tidewatch::window::testing
