// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first start's notice, shown by a short-lived process of this same program, so that
// what a message box loads stays with that process.

#include "platform/msgbox.h"

#include <QStringList>

namespace firstRunNotice {

// The option that starts the program as the notice alone: `kelparo --first-run-notice`.
inline constexpr char Option[] = "first-run-notice";

// The message-box handler of the program: the first-run notice from a process of its own,
// started with `toolkitArguments` (the display, platform and style options the program was
// given); every other box by `inProcess`.
forms::MsgBoxHandler apartHandler(forms::MsgBoxHandler inProcess, QStringList toolkitArguments);

// What that process does: the notice, and its status 0 once it is answered.
int showHere();

} // namespace firstRunNotice
