// Which fixed caption names each number of the window for a screen reader: the one before it on
// its row ("Sent:" names the sent total, "Max" the peak beside it). The units after a number
// name nothing.
#pragma once

#include <array>

#include "window/controls.h"

namespace tidewatch::window {

struct CaptionedValue {
  ControlId caption;
  ControlId value;
};

inline constexpr std::array<CaptionedValue, 6> kCaptionedValues{{
    {ControlId::Label1, ControlId::lblSent},
    {ControlId::Label2, ControlId::lblRecv},
    {ControlId::Label3, ControlId::Label10},
    {ControlId::Label4, ControlId::Label9},
    {ControlId::Label17, ControlId::Label7},
    {ControlId::Label18, ControlId::Label8},
}};

}  // namespace tidewatch::window
