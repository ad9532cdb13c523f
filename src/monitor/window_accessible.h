// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader reads of a monitor window beyond its controls' own texts: the
// captions drawn with tildes get names without them, each caption labels the value beside
// it, and the LED bars are named for their direction. All of it waits until an assistive
// tool listens; a window nobody reads pays nothing.

class QWidget;

namespace monitor {

// Once per process; every monitor window does it as it is made.
void installWindowAccessibility();

// For controls a window makes after a reader has asked for it; nothing while none listens.
void describeForReaders(QWidget& window);

} // namespace monitor
