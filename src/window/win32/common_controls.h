// The current common controls (message boxes' buttons, tooltips) in an activation context of
// their own, made from a manifest among the program's resources, rather than from the program's
// manifest: that would load them, and what they load, at start-up in every run.
#pragma once

// The resource id of that manifest, shared with the resource script.
#define TIDEWATCH_COMMON_CONTROLS_MANIFEST_ID 2

#ifndef RC_INVOKED
#include <windows.h>

namespace tidewatch::window::win32 {

// Activates the common controls' context for its lifetime. A program without that manifest
// (the tests) keeps its default context.
class CommonControlsScope {
 public:
  CommonControlsScope();
  ~CommonControlsScope();
  CommonControlsScope(const CommonControlsScope&) = delete;
  CommonControlsScope& operator=(const CommonControlsScope&) = delete;

 private:
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

}  // namespace tidewatch::window::win32
#endif
