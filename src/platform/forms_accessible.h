// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What assistive tools (screen readers, over AT-SPI) are told about forms and controls.
// These interfaces take the place of those Qt makes anyway, at a widget's first
// accessibility event, whether a tool listens or not.

namespace forms {

// Once per process; every Form does it as it is made. A form is a window named by its
// caption, a dialog if its border is a fixed dialog's (Qt knows only its own classes and
// took every form for a plain QWidget: an unnamed "filler"), a frame a group named by its
// caption, a text box an editable text, a line a separator.
void installAccessibleForms();

// Whether an assistive tool listens now; a control that tells it of changes asks first.
bool accessibilityActive();

} // namespace forms
