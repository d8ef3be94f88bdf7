// The monitor window in Qt: a frameless top-level window that draws its own fixed dialog
// frame and holds every designed control, built from WindowLayout().
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>

#include "window/controls.h"
#include "window/ffrm_main.h"

namespace tidewatch::window::qt {

class MonitorWindow : public QWidget {
 public:
  // Built hidden, with its timers already running; their ticks reach nothing until Connect.
  MonitorWindow();

  // Routes the handled events (timers, the title label's mouse, the glyphs) to `form`.
  void Connect(FfrmMain& form);

  QWidget* Control(ControlId id) const;
  QLabel* Label(ControlId id) const;
  QTimer* Timer(ControlId id) const;
  // The area inside the frame that holds the window's own controls.
  QWidget* ClientArea() const { return client_; }

  // The desktop offers no other way back from minimized for a window without a task-bar
  // button, so it gets one for as long as it is minimized.
  void Minimize();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Build();
  template <typename Handler>
  void Dispatch(Handler handler);

  QWidget* client_;
  std::array<QObject*, kControlCount> controls_{};
  FfrmMain* form_ = nullptr;
};

}  // namespace tidewatch::window::qt
