// The monitor window's logic: start-up, the totals refresh, the speed and peak meter and the
// title-strip actions. It reaches the toolkit only through `Toolkit`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "stats/c_ip_helper.h"
#include "window/meter_interval.h"
#include "window/number_text.h"
#include "window/toolkit.h"

namespace tidewatch::window {

class FfrmMain {
 public:
  // Creates the window's one reader; may throw, which start-up reports in its error box.
  using ReaderFactory = std::function<std::shared_ptr<stats::CIpHelper>()>;

  FfrmMain(Toolkit& toolkit, RegionalSeparators separators, ReaderFactory makeReader);

  void Form_Load();
  void Timer1_Timer();
  void Timer2_Timer();
  void lblType_MouseDown(int Button, int Shift, float X, float Y);
  void lblType_MouseMove(int Button, int Shift, float X, float Y);
  void lblType_MouseUp(int Button, int Shift, float X, float Y);
  void Image1_Click();
  void Image2_Click();
  // The adapters call it when the screens or their work areas change: until the user first
  // drags the window it goes to its start position in the new work area; after that only when
  // its title strip is out of reach.
  void Screens_Changed();

  // For tests and the adapter: the window's state as the handlers left it.
  const std::shared_ptr<stats::CIpHelper>& IpHelper() const { return objIpHelper; }
  double MaxUpload() const { return dblMaxUpload; }
  double MaxDownload() const { return dblMaxDownload; }
  float AnchorX() const { return sngAnchorX; }
  float AnchorY() const { return sngAnchorY; }
  bool MovedByUser() const { return movedByUser_; }

 private:
  // Start-up: the steps that ask the user on failure, false when the user stopped start-up;
  // then the title and the first reading, each step dropped without a word when it fails.
  bool RunGuardedSteps();
  void NameFirstInterface();
  // lblType's caption, and the window's title with it.
  void SetTitle(std::u16string_view text);
  void ShowFirstReading();

  void RefreshTotals();
  // Top, then Left, at the start position in the primary screen's work area, as start-up puts
  // them.
  void MoveToStart();

  Toolkit& toolkit_;
  RegionalSeparators separators_;
  ReaderFactory makeReader_;

  std::shared_ptr<stats::CIpHelper> objIpHelper;
  double dblMaxUpload = 0;
  double dblMaxDownload = 0;
  float sngAnchorX = 0;
  float sngAnchorY = 0;
  // Set by the first drag step that moved the window: from then on the window stays where the
  // user put it for as long as its title strip can be grabbed.
  bool movedByUser_ = false;
  // Set once start-up has placed the window in the corner; a window whose start the user
  // stopped with Abort stays where the layout put it, as long as it can be grabbed.
  bool placedAtStart_ = false;

  // The moment of the reader's latest read, of the totals in lblRecv and lblSent, and of those
  // in Label5 and Label6: each travels with its totals.
  ReadingMoment latestRead_;
  ReadingMoment shownReading_;
  ReadingMoment previousReading_;
};

}  // namespace tidewatch::window
