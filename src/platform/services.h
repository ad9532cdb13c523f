// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace forms {

// Handles the pending events and returns. Handlers may run inside it (timers, clicks),
// so whatever the caller holds may have changed when it returns; forms unloaded during
// it are not deleted before the caller's own event ends.
void DoEvents();

// Sets the message-box handler to a modal QMessageBox: OK button, the icon asked for,
// the application's title.
void installWidgetMessageBoxes();

QString CurDir();

} // namespace forms
