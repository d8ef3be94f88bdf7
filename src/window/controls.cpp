#include "window/controls.h"

#include <array>

namespace tidewatch::window {

namespace {

// In the order of ControlId, so that the id is the index.
constexpr std::array<std::string_view, kControlCount> kControlNames = {
    "FfrmMain", "Picture1", "lblType", "Image1",  "Image2",  "imgBack", "Label1",  "Label2",
    "Label3",   "Label4",   "Label5",  "Label6",  "Label7",  "Label8",  "Label9",  "Label10",
    "Label11",  "Label12",  "Label13", "Label14", "Label15", "Label16", "Label17", "Label18",
    "lblSent",  "lblRecv",  "Line1",   "Line2",   "Timer1",  "Timer2",
};

}  // namespace

std::string_view ControlName(ControlId id) {
  const auto index = static_cast<size_t>(id);
  return index < kControlNames.size() ? kControlNames[index] : std::string_view{};
}

}  // namespace tidewatch::window
