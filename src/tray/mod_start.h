// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's entry: the title, the window count and the hidden tray host.

#include "platform/kelparo_version.h"

#include <QString>

class NetworkSource;

namespace modStart {

// With its leading blank; the host's caption and so the menu's sidebar text.
inline const QString InitialAppTitle = QStringLiteral(" Kelparo V" KELPARO_VERSION);

extern QString AppTitle;

// Loads the tray host on the source's network tables and returns; the program then runs
// for as long as one of its forms is loaded. The source must outlive the host.
void Main(NetworkSource& source);

} // namespace modStart
