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

// The labels the meter works with, by what they hold. The layout keeps their numbered names.
inline constexpr ControlId kReceivedTotal = ControlId::lblRecv;
inline constexpr ControlId kSentTotal = ControlId::lblSent;
inline constexpr ControlId kPreviousReceived = ControlId::Label5;  // hidden
inline constexpr ControlId kPreviousSent = ControlId::Label6;      // hidden
inline constexpr ControlId kUploadRate = ControlId::Label10;
inline constexpr ControlId kDownloadRate = ControlId::Label9;
inline constexpr ControlId kUploadPeak = ControlId::Label7;
inline constexpr ControlId kDownloadPeak = ControlId::Label8;

std::string_view ControlName(ControlId id);

}  // namespace tidewatch::window
