// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Modal message boxes under the application's title, with an OK button.
// The box itself is shown by a handler: the program installs the widget one
// (forms::installWidgetMessageBoxes), a test installs a recorder that answers at once.

#include <QString>

#include <functional>

namespace forms {

enum class MsgIcon { None, Information, Critical };

using MsgBoxHandler = std::function<void(const QString& title, const QString& text, MsgIcon icon)>;

// The title every box carries; " Kelparo V2.1" until start-up says otherwise.
QString ApplicationTitle();
void setApplicationTitle(const QString& title);

// Shows the box and returns when it is closed.
void MsgBox(const QString& text, MsgIcon icon = MsgIcon::None);

// Replaces the handler and returns the previous one.
MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler);

} // namespace forms
