#include "window/qt/monitor_window.h"

#include <qdrawutil.h>
#include <QEvent>
#include <QPainter>
#include <QShowEvent>
#include <QWindowStateChangeEvent>
#include <exception>

#include "window/layout.h"
#include "window/qt/artwork.h"
#include "window/qt/control_widgets.h"
#include "window/qt/design_style.h"
#include "window/qt/x11_taskbar.h"

namespace tidewatch::window::qt {
namespace {

QString ObjectName(ControlId id) {
  const std::string_view name = ControlName(id);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

MonitorWindow::MonitorWindow() : client_(new QWidget(this)) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setObjectName(ObjectName(ControlId::FfrmMain));
  setWindowTitle(QString());
  setWindowIcon(ProgramIcon());

  const int frame = TwipsToPixels(kWindowDesign.frame);
  const int clientWidth = TwipsToPixels(kWindowDesign.clientWidth);
  const int clientHeight = TwipsToPixels(kWindowDesign.clientHeight);
  setFixedSize(clientWidth + 2 * frame, clientHeight + 2 * frame);
  client_->setObjectName(QStringLiteral("FfrmMain.client"));
  client_->setGeometry(frame, frame, clientWidth, clientHeight);

  Build();
  // No task-bar entry yet: that needs the native window, and making it now would put it at
  // (0, 0) before the load handler places the window. See showEvent.
}

void MonitorWindow::Build() {
  TitleStrip* strip = nullptr;
  for (const ControlDesign& design : WindowLayout()) {
    QWidget* container = client_;
    if (design.container == ControlId::Picture1) {
      container = strip->Inner();  // the table lists the strip before its controls
    }
    QObject* control = nullptr;
    QWidget* widget = nullptr;
    switch (design.kind) {
      case ControlKind::kWindow:
        control = this;
        break;
      case ControlKind::kPictureBox:
        widget = strip = new TitleStrip(design, container);
        break;
      case ControlKind::kLabel:
        if (design.id == ControlId::lblType) {
          widget = new TitleLabel(design, container);
        } else {
          widget = new DesignLabel(design, container);
        }
        break;
      case ControlKind::kImage:
        if (design.picture == Picture::kBackground) {
          widget = new BackgroundPicture(container);
        } else {
          widget = new GlyphButton(design, container);
        }
        break;
      case ControlKind::kLine:
        widget = new LineControl(design, container);
        break;
      case ControlKind::kTimer: {
        auto* timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(design.timerIntervalMs);
        timer->start();
        control = timer;
        break;
      }
    }
    if (widget != nullptr) {
      widget->setGeometry(design.kind == ControlKind::kLine ? LineBox(design.rect)
                                                            : TwipsToPixels(design.rect));
      widget->setVisible(design.visible);
      control = widget;
    }
    control->setObjectName(ObjectName(design.id));
    controls_[static_cast<size_t>(design.id)] = control;
  }
}

template <typename Handler>
void MonitorWindow::Dispatch(Handler handler) {
  if (form_ == nullptr) {
    return;
  }
  // A handler's failure abandons that one event; the window lives on and the next tick or
  // click runs as usual. Exceptions must not unwind through Qt's event loop.
  try {
    handler(*form_);
  } catch (const std::exception&) {
  }
}

void MonitorWindow::Connect(FfrmMain& form) {
  form_ = &form;
  connect(Timer(ControlId::Timer1), &QTimer::timeout, this,
          [this] { Dispatch([](FfrmMain& f) { f.Timer1_Timer(); }); });
  connect(Timer(ControlId::Timer2), &QTimer::timeout, this,
          [this] { Dispatch([](FfrmMain& f) { f.Timer2_Timer(); }); });
  connect(static_cast<GlyphButton*>(Control(ControlId::Image1)), &QAbstractButton::clicked, this,
          [this] { Dispatch([](FfrmMain& f) { f.Image1_Click(); }); });
  connect(static_cast<GlyphButton*>(Control(ControlId::Image2)), &QAbstractButton::clicked, this,
          [this] { Dispatch([](FfrmMain& f) { f.Image2_Click(); }); });
  static_cast<TitleLabel*>(Control(ControlId::lblType))
      ->SetMouseHandler([this](MouseAction action, int button, int shift, float x, float y) {
        Dispatch([=](FfrmMain& f) {
          switch (action) {
            case MouseAction::kDown:
              f.lblType_MouseDown(button, shift, x, y);
              break;
            case MouseAction::kMove:
              f.lblType_MouseMove(button, shift, x, y);
              break;
            case MouseAction::kUp:
              f.lblType_MouseUp(button, shift, x, y);
              break;
          }
        });
      });
}

QWidget* MonitorWindow::Control(ControlId id) const {
  return qobject_cast<QWidget*>(controls_[static_cast<size_t>(id)]);
}

QLabel* MonitorWindow::Label(ControlId id) const {
  return qobject_cast<QLabel*>(controls_[static_cast<size_t>(id)]);
}

QTimer* MonitorWindow::Timer(ControlId id) const {
  return qobject_cast<QTimer*>(controls_[static_cast<size_t>(id)]);
}

void MonitorWindow::Minimize() {
  SetSkipTaskbar(*this, false);  // before iconifying, so the entry is there when it is needed
  if (isVisible()) {
    showMinimized();
  } else {
    setWindowState(windowState() | Qt::WindowMinimized);
  }
}

void MonitorWindow::paintEvent(QPaintEvent*) {
  // The fixed dialog frame: a raised two-pixel edge and one pixel of face colour inside it.
  QPainter painter(this);
  const QBrush face = palette().button();
  qDrawWinPanel(&painter, rect(), palette(), /*sunken=*/false, &face);
}

void MonitorWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) {
    return;
  }
  const bool minimized = windowState().testFlag(Qt::WindowMinimized);
  const bool wasMinimized =
      static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowMinimized);
  if (minimized && !wasMinimized) {
    SetSkipTaskbar(*this, false);  // also when the desktop minimized it by its own means
  } else if (!minimized && wasMinimized) {
    SetSkipTaskbar(*this, true);
  }
}

void MonitorWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends this once the native window exists, where it was placed, but before mapping it,
  // so the desktop sees the window without a task-bar entry from its first appearance.
  if (!event->spontaneous()) {
    SetSkipTaskbar(*this, !windowState().testFlag(Qt::WindowMinimized));
  }
}

}  // namespace tidewatch::window::qt
