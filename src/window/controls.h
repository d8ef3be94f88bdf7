// The controls of the monitor window, by name.
#pragma once

#include <cstdint>
#include <string_view>

namespace tidewatch::window {

enum class ControlId : uint8_t {
  FfrmMain,  // the window itself, the container of the top-level controls
  Picture1,
  lblType,
  Image1,
  Image2,
  imgBack,
  Label1,
  Label2,
  Label3,
  Label4,
  Label5,
  Label6,
  Label7,
  Label8,
  Label9,
  Label10,
  Label11,
  Label12,
  Label13,
  Label14,
  Label15,
  Label16,
  Label17,
  Label18,
  lblSent,
  lblRecv,
  Line1,
  Line2,
  Timer1,
  Timer2,
};

inline constexpr int kControlCount = static_cast<int>(ControlId::Timer2) + 1;

std::string_view ControlName(ControlId id);

}  // namespace tidewatch::window
