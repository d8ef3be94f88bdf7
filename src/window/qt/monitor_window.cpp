#include "window/qt/monitor_window.h"

#include <qdrawutil.h>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "window/captions.h"
#include "window/layout.h"
#include "window/pixel_layout.h"
#include "window/qt/accessible_order.h"
#include "window/qt/built_pictures.h"
#include "window/qt/control_widgets.h"
#include "window/qt/design_style.h"
#include "window/qt/x11_taskbar.h"
#include "window/text_fit.h"
#include "window/text_rooms.h"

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
  // The title the window's logic keeps in step with the title strip's text.
  setWindowTitle(ToQString(Design(ControlId::lblType).text));
  setWindowIcon(WindowIcon());
  // Children take it from here; a label with a fixed colour of its own overrides one role.
  setPalette(ClassicLightPalette());

  // Logical pixels at 96 dpi, which Qt's own high-DPI scaling maps to the device.
  const PixelLayout layout = LayOut(kDesignDpi);
  const WindowPixels& pixels = layout.window;
  setFixedSize(pixels.outerWidth, pixels.outerHeight);
  client_->setObjectName(QStringLiteral("FfrmMain.client"));
  client_->setGeometry(pixels.frame, pixels.frame, pixels.clientWidth, pixels.clientHeight);
  // The layout table's position, the top-left corner of the screen, where the window opens when
  // start-up does not move it. A position set before the first show is one the window asked
  // for, which the window manager keeps instead of placing the window by its own rule.
  move(0, 0);

  PutTheTitleStripFirstForScreenReaders();
  Build(layout);
  GiveTextsTheirRooms();
  // A screen reader names each value by its caption.
  for (const CaptionedValue& pair : kCaptionedValues) {
    Label(pair.caption)->setBuddy(Label(pair.value));
  }
  // No task-bar entry yet: that needs the native window, and making it now would put it at
  // (0, 0) before the load handler places the window. See showEvent.
}

void MonitorWindow::Build(const PixelLayout& layout) {
  TitleStrip* strip = nullptr;
  for (const ControlDesign& design : WindowLayout()) {
    const auto index = static_cast<size_t>(design.id);
    QWidget* container = client_;
    if (design.container == ControlId::Picture1) {
      container = strip->Inner();  // the table lists the strip before its controls
    }
    QWidget* widget = nullptr;
    switch (design.kind) {
      case ControlKind::kWindow:
        widget = this;
        break;
      case ControlKind::kPictureBox:
        widget = strip = new TitleStrip(design, ToQRect(layout[design.id]),
                                        layout.window.stripBorder, container);
        break;
      case ControlKind::kLabel:
        if (design.id == ControlId::lblType) {
          widget = labels_[index] = title_ = new TitleLabel(design, container);
        } else if (!design.visible) {
          hiddenLabels_.push_back(std::make_unique<DesignLabel>(design, nullptr));
          widget = labels_[index] = hiddenLabels_.back().get();
        } else {
          widget = labels_[index] = new DesignLabel(design, container);
        }
        break;
      case ControlKind::kImage:
        if (design.picture == Picture::kBackground) {
          widget = new BackgroundPicture(container);
        } else {
          auto* glyph = new GlyphButton(design, container);
          (design.picture == Picture::kMinimizeGlyph ? minimizeGlyph_ : exitGlyph_) = glyph;
          widget = glyph;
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
        timer->setObjectName(ObjectName(design.id));
        timers_[index] = timer;
        continue;
      }
    }
    if (widget != this) {
      widget->setGeometry(ToQRect(layout[design.id]));
      widget->setVisible(design.visible);
    }
    widget->setObjectName(ObjectName(design.id));
    widgets_[index] = widget;
  }
}

void MonitorWindow::GiveTextsTheirRooms() {
  // One pixel between a number and the caption beside it.
  constexpr double kGap = 1;
  const auto edges = [](const QRectF& rect) {
    return EdgeBox{rect.left(), rect.top(), rect.right(), rect.bottom()};
  };
  const auto rooms =
      RoomsOfWrittenTexts([&](ControlId id) { return edges(QRectF(Label(id)->geometry())); },
                          [&](ControlId id) {
                            const DesignLabel* caption = Label(id);
                            return edges(caption->InkExtent().translated(caption->pos()));
                          },
                          kGap);
  for (const LabelRoom& room : rooms) {
    DesignLabel* label = Label(room.label);
    const QRectF box(label->geometry());
    label->SetTextRoom(QRectF(room.room.left - box.left(), 0, room.room.Width(), box.height()));
  }
}

void MonitorWindow::Connect(FfrmMain& form) {
  form_ = &form;
  // Qt does not deliver a timer's timeout inside its own slot either; the rule is held here
  // as in the Win32 window, so that both are one and the same.
  connect(Timer(ControlId::Timer1), &QTimer::timeout, this, [this] {
    ticks_.Run(ControlId::Timer1, [this] { Dispatch([](FfrmMain& f) { f.Timer1_Timer(); }); });
  });
  connect(Timer(ControlId::Timer2), &QTimer::timeout, this, [this] {
    ticks_.Run(ControlId::Timer2, [this] { Dispatch([](FfrmMain& f) { f.Timer2_Timer(); }); });
  });
  connect(minimizeGlyph_, &QAbstractButton::clicked, this,
          [this] { Dispatch([](FfrmMain& f) { f.Image1_Click(); }); });
  connect(exitGlyph_, &QAbstractButton::clicked, this,
          [this] { Dispatch([](FfrmMain& f) { f.Image2_Click(); }); });
  FollowScreens();
  title_->SetMouseHandler([this](MouseAction action, int button, int shift, float x, float y) {
    DispatchTitleMouse(form_, action, button, shift, x, y);
    // A Wayland client cannot move its own window; only the compositor's interactive move can,
    // which then follows the pointer instead of the drag handler.
    if (action == MouseAction::kDown && button == kLeftButton &&
        QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        windowHandle() != nullptr) {
      windowHandle()->startSystemMove();
    }
  });
}

void MonitorWindow::FollowScreens() {
  screensSettled_.setSingleShot(true);
  screensSettled_.setInterval(0);
  connect(&screensSettled_, &QTimer::timeout, this,
          [this] { Dispatch([](FfrmMain& f) { f.Screens_Changed(); }); });
  for (QScreen* screen : QGuiApplication::screens()) {
    FollowScreen(screen);
  }
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    FollowScreen(screen);
    screensSettled_.start();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, &screensSettled_, qOverload<>(&QTimer::start));
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &screensSettled_,
          qOverload<>(&QTimer::start));
  // The manager's view of the window's state, which the task-bar entry follows; and the
  // desktop's work area and clients, for changes of the panels that Qt may not pass on (its own
  // available geometry follows the one published work area, not each screen's struts).
  x11Events_ = std::make_unique<X11Events>(
      *this, X11Events::Handlers{.windowStateChanged = [this] { minimize_.StateChanged(); },
                                 .desktopChanged = [this] { screensSettled_.start(); }});
}

void MonitorWindow::FollowScreen(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, &screensSettled_, qOverload<>(&QTimer::start));
  connect(screen, &QScreen::availableGeometryChanged, &screensSettled_,
          qOverload<>(&QTimer::start));
}

void MonitorWindow::BringBack() {
  minimize_.BringBack();
}

void MonitorWindow::paintEvent(QPaintEvent*) {
  // The fixed dialog frame: a raised two-pixel edge and one pixel of face colour inside it.
  QPainter painter(this);
  const QBrush face = palette().button();
  qDrawWinPanel(&painter, rect(), palette(), /*sunken=*/false, &face);
}

void MonitorWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    minimize_.StateChanged();  // also when the desktop minimized it by its own means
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
