// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixed colours the meters and the windows are drawn in, by the names the design
// gives them; each written once, as the system gives it.

#include "platform/forms.h"

#include <QColor>

namespace forms::colours {

inline const QColor Black = RGB(0, 0, 0);
inline const QColor White = RGB(255, 255, 255);
inline const QColor Red = RGB(255, 0, 0);
inline const QColor Green = RGB(0, 255, 0);
inline const QColor Yellow = RGB(255, 255, 0);
inline const QColor Magenta = RGB(255, 0, 255);
inline const QColor Maroon = RGB(128, 0, 0);
inline const QColor Orange = RGB(255, 128, 0);
// The face of the speedometers and of the scale boxes.
inline const QColor LightGrey = RGB(192, 192, 192);

} // namespace forms::colours
