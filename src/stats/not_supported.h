// The one message the statistics library has for the user: the system offers no interface
// table. The library has no user interface of its own, so the program shows the message.
#pragma once

namespace tidewatch::stats {

// Tells the user that the system offers no interface table, and waits until they close the
// message. The stats library has no user interface, so the program supplies this.
class NotSupportedNotifier {
 public:
  virtual ~NotSupportedNotifier() = default;
  // Text "IP Helper is not supported by this system.", caption "Tidewatch", OK only, no icon.
  virtual void ShowNotSupported() = 0;
};

inline constexpr char16_t kNotSupportedText[] = u"IP Helper is not supported by this system.";
inline constexpr char16_t kProgramTitle[] = u"Tidewatch";

}  // namespace tidewatch::stats
