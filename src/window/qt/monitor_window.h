// The monitor window in Qt: a frameless top-level window that draws its own fixed dialog
// frame and holds every control of the layout table, built from WindowLayout().
#pragma once

#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "window/controls.h"
#include "window/ffrm_main.h"
#include "window/pixel_layout.h"
#include "window/qt/control_widgets.h"
#include "window/qt/taskbar_minimize.h"
#include "window/qt/x11_events.h"
#include "window/timer_ticks.h"

namespace tidewatch::window::qt {

class MonitorWindow : public QWidget {
 public:
  // Built hidden, with its timers already running; their ticks reach nothing until Connect.
  MonitorWindow();

  // Routes the handled events (timers, the title label's mouse, the glyphs) to `form`.
  void Connect(FfrmMain& form);

  QWidget* Control(ControlId id) const { return widgets_[static_cast<size_t>(id)]; }
  DesignLabel* Label(ControlId id) const { return labels_[static_cast<size_t>(id)]; }
  QTimer* Timer(ControlId id) const { return timers_[static_cast<size_t>(id)]; }
  // The area inside the frame that holds the window's own controls.
  QWidget* ClientArea() const { return client_; }

  // The desktop offers no other way back from minimized for a window without a task-bar
  // button, so it gets one for as long as it is minimized (see TaskbarMinimize).
  void Minimize() { minimize_.Minimize(); }
  // Brings the window back as the user last placed it: out of minimized, also from a minimize
  // under way, shown, raised and active. Asked by a second start of the meter. Before the
  // window's first show it does nothing: the start shows it.
  void BringBack();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Build(const PixelLayout& layout);
  // Each right-aligned live label's text keeps off the texts of the labels beside it.
  void GiveTextsTheirRooms();
  template <typename Handler>
  void Dispatch(Handler&& handler) {
    window::Dispatch(form_, std::forward<Handler>(handler));
  }
  // Every change of a screen, its geometry or its work area, and screens that come or go.
  void FollowScreens();
  void FollowScreen(QScreen* screen);

  QWidget* client_;
  std::array<QWidget*, kControlCount> widgets_{};
  std::array<DesignLabel*, kControlCount> labels_{};
  std::array<QTimer*, kControlCount> timers_{};
  TitleLabel* title_ = nullptr;
  GlyphButton* minimizeGlyph_ = nullptr;
  GlyphButton* exitGlyph_ = nullptr;
  // The hidden labels only carry text from one meter tick to the next. They belong to no
  // window, so that the accessibility bus, which offers a window's children also while they
  // are hidden, never offers their stale totals to a screen reader.
  std::vector<std::unique_ptr<DesignLabel>> hiddenLabels_;
  FfrmMain* form_ = nullptr;
  TimerTicks ticks_;
  // One change of the screens comes as several signals; the window looks once they are all in.
  QTimer screensSettled_;
  TaskbarMinimize minimize_{*this};
  // Made in Connect, when the window has somewhere to send what it hears.
  std::unique_ptr<X11Events> x11Events_;
};

}  // namespace tidewatch::window::qt
