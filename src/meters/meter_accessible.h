// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader reads of a meter: its name ("Download"), the rate it shows with
// the unit, as a value against the full scale, and for an LED bar how many lamps are lit.
// The meters paint their readouts themselves, so without this a reader found an unnamed
// panel of hidden labels.

class QWidget;

namespace meters {

// Once per process; each meter does it as it is made.
void installMeterAccessibility();

// Tells a listening assistive tool that the meter shows another rate or lights another
// number of lamps; nothing at all while none listens.
void meterChanged(QWidget& meter);
// The same for the speedometer's caption, which is its name.
void meterRenamed(QWidget& meter);

} // namespace meters
