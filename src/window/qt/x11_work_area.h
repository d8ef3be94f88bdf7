// A screen's work area on an X11 desktop of several screens, from the struts of the docks and
// panels on it. Qt takes the desktop's one published work area only while there is one screen,
// and with more gives each the whole monitor, panels included.
#pragma once

#include <QRect>
#include <QScreen>
#include <optional>

namespace tidewatch::window::qt {

// The screen less the struts that reach into it, in Qt's coordinates; nothing off X11.
std::optional<QRect> StrutWorkAreaOnX11(const QScreen& screen);

}  // namespace tidewatch::window::qt
