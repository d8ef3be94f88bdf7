// Windows icon files (.ico) whose images are stored as PNG, which every Windows since Vista and
// Wine read, so one encoder serves all sizes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <optional>

namespace tidewatch::icon {

// Images of 1 to 256 pixels a side, in the order given.
QByteArray WriteIco(const QList<QImage>& images);

// The images of an icon file in directory order; nothing if the file is not one that WriteIco
// could have made (truncated, another kind of file, or an image stored as a bitmap).
std::optional<QList<QImage>> ReadIco(const QByteArray& file);

}  // namespace tidewatch::icon
