// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

namespace forms {

// A PNG picture from a file or a resource. Read as PNG outright: a reader left to guess
// the format loads every image format plugin Qt has to ask it.
QPixmap LoadPicture(const QString& path);
// The same, read once for the application's lifetime and shared: the program's icon,
// which every form shows.
const QPixmap& SharedPicture(const QString& path);

} // namespace forms
