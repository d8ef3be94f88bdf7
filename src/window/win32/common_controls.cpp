#include "window/win32/common_controls.h"

namespace tidewatch::window::win32 {
namespace {

// Made once, on first use, and kept for the life of the process.
HANDLE CommonControlsContext() {
  static const HANDLE context = [] {
    wchar_t program[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) {
      return INVALID_HANDLE_VALUE;
    }
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    request.lpSource = program;
    request.hModule = GetModuleHandleW(nullptr);
    request.lpResourceName = MAKEINTRESOURCEW(TIDEWATCH_COMMON_CONTROLS_MANIFEST_ID);
    return CreateActCtxW(&request);
  }();
  return context;
}

}  // namespace

CommonControlsScope::CommonControlsScope() {
  const HANDLE context = CommonControlsContext();
  active_ = context != INVALID_HANDLE_VALUE && ActivateActCtx(context, &cookie_) != FALSE;
}

CommonControlsScope::~CommonControlsScope() {
  if (active_) {
    DeactivateActCtx(0, cookie_);
  }
}

}  // namespace tidewatch::window::win32
