#include "window/qt/qt_toolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
#include <utility>
#include <vector>

#include "window/layout.h"
#include "window/qt/design_style.h"
#include "window/qt/x11_work_area.h"

namespace tidewatch::window::qt {
namespace {

// The message box's answers and Qt's buttons, one to one; any other button is kOther.
constexpr std::pair<MessageResult, QMessageBox::StandardButton> kButtons[] = {
    {MessageResult::kOk, QMessageBox::Ok},
    {MessageResult::kAbort, QMessageBox::Abort},
    {MessageResult::kRetry, QMessageBox::Retry},
    {MessageResult::kIgnore, QMessageBox::Ignore},
};

QMessageBox::StandardButton ToStandardButton(MessageResult result) {
  for (const auto& [answer, button] : kButtons) {
    if (answer == result) {
      return button;
    }
  }
  // kOther has no row in the table, so it comes out as NoButton, which names no default.
  return QMessageBox::NoButton;
}

MessageResult FromStandardButton(QMessageBox::StandardButton pressed) {
  for (const auto& [answer, button] : kButtons) {
    if (button == pressed) {
      return answer;
    }
  }
  return MessageResult::kOther;
}

// Qt's rectangles end at their last pixel; a screen area ends at the first pixel past it.
ScreenArea TwipsArea(const QRect& pixels) {
  return {PixelsToTwips(pixels.x()), PixelsToTwips(pixels.y()),
          PixelsToTwips(pixels.x() + pixels.width()), PixelsToTwips(pixels.y() + pixels.height())};
}

// Qt's available geometry is the screen less the struts of the desktop's panels while there is
// one screen (on X11 from _NET_WORKAREA, which covers the bars a window manager draws itself
// too); with several screens Qt gives each its whole monitor, so on X11 the panels' struts are
// taken off it here. In the coordinates of the whole desktop: the screen's origin counts.
QRect WorkArea(const QScreen& screen) {
  if (QGuiApplication::screens().size() > 1) {
    if (const auto area = StrutWorkAreaOnX11(screen)) {
      return *area;
    }
  }
  return screen.availableGeometry();
}

}  // namespace

std::u16string QtToolkit::Caption(ControlId label) const {
  return window_.Label(label)->text().toStdU16String();
}

void QtToolkit::SetCaption(ControlId label, std::u16string_view text) {
  window_.Label(label)->setText(ToQString(text));
}

void QtToolkit::ProcessPendingEvents() {
  // With the default flags this does not wait for further events, so an empty queue returns at
  // once.
  QCoreApplication::processEvents();
}

MessageResult QtToolkit::ShowMessage(const MessageBoxRequest& request) {
  QString text = ToQString(request.text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(
      request.icon == MessageIcon::kCritical ? QMessageBox::Critical : QMessageBox::NoIcon,
      ToQString(request.title), text,
      request.buttons == MessageButtons::kOk
          ? QMessageBox::StandardButtons(QMessageBox::Ok)
          : QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
  // The default format guesses from the content, and a text that looks like markup would be
  // rendered instead of shown as written.
  box.setTextFormat(Qt::PlainText);
  // The box has no parent, so application modality is what keeps clicks from the monitor window
  // while it is open. Timers are not input and go on firing.
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(ToStandardButton(request.defaultButton));
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  return clicked == nullptr ? MessageResult::kOther
                            : FromStandardButton(box.standardButton(clicked));
}

ScreenArea QtToolkit::PrimaryWorkArea() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? TwipsArea(WorkArea(*screen)) : ScreenArea{};
}

std::vector<ScreenArea> QtToolkit::WorkAreas() const {
  std::vector<ScreenArea> areas;
  for (const QScreen* screen : QGuiApplication::screens()) {
    areas.push_back(TwipsArea(WorkArea(*screen)));
  }
  return areas;
}

void QtToolkit::SetWindowTitle(std::u16string_view text) {
  window_.setWindowTitle(ToQString(text));
}

// The window is frameless, so its own geometry is its outer rectangle.
float QtToolkit::Left() const {
  return PixelsToTwips(window_.x());
}
float QtToolkit::Top() const {
  return PixelsToTwips(window_.y());
}
void QtToolkit::SetLeft(float twips) {
  // move() takes whole pixels, so Left() may then report slightly different twips than were set.
  // The other coordinate is passed back as it stands.
  window_.move(TwipsToPixels(twips), window_.y());
}
void QtToolkit::SetTop(float twips) {
  window_.move(window_.x(), TwipsToPixels(twips));
}
float QtToolkit::Width() const {
  return PixelsToTwips(window_.width());
}
float QtToolkit::Height() const {
  return PixelsToTwips(window_.height());
}

WindowState QtToolkit::State() const {
  // Any state without the minimized flag, a maximized one included, counts as normal.
  return window_.windowState().testFlag(Qt::WindowMinimized) ? WindowState::kMinimized
                                                             : WindowState::kNormal;
}

void QtToolkit::SetState(WindowState state) {
  if (state == WindowState::kMinimized) {
    window_.Minimize();
  } else if (window_.isVisible()) {
    window_.showNormal();
  } else {
    // showNormal() would make a hidden window visible, so here only the minimized flag is cleared,
    // and any other flags stay.
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
  }
}

std::chrono::steady_clock::time_point QtToolkit::Now() const {
  return std::chrono::steady_clock::now();
}

void QtToolkit::ResetMousePointer() {
  // Override cursors form a stack: two that were set need two restores before the default pointer
  // is back.
  while (QGuiApplication::overrideCursor() != nullptr) {
    QGuiApplication::restoreOverrideCursor();
  }
}

void QtToolkit::EndProgram() {
  // Nothing is open and nothing is saved: leave without unwinding, so no handler resumes.
  std::_Exit(0);
}

RegionalSeparators SystemSeparators() {
  const QLocale locale = QLocale::system();
  return {locale.groupSeparator().toStdU16String(), locale.decimalPoint().toStdU16String()};
}

}  // namespace tidewatch::window::qt
