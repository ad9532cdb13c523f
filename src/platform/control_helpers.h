// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the controls share: the mouse arguments of their events, alignment, and colours set
// in the palette.

#include "platform/controls.h"

#include <QPalette>

class QMouseEvent;

namespace forms {

struct MouseArgs
{
    qint16 button = 0;
    qint16 shift = 0;
    float x = 0;
    float y = 0;
};
MouseArgs mouseArgs(const QMouseEvent& event);

Qt::Alignment qtAlignment(Alignment alignment);

inline constexpr char ForeColorGiven[] = "kelparoForeColorGiven";

void setRole(QWidget& w, QPalette::ColorRole role, const QColor& color);

} // namespace forms
