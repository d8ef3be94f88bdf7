// The reader's not-supported message, shown through whichever toolkit the window runs on.
#pragma once

#include "stats/not_supported.h"
#include "window/toolkit.h"

namespace tidewatch::window {

class MessageBoxNotifier final : public stats::NotSupportedNotifier {
 public:
  explicit MessageBoxNotifier(Toolkit& toolkit) : toolkit_(toolkit) {}
  void ShowNotSupported() override;

 private:
  Toolkit& toolkit_;
};

}  // namespace tidewatch::window
