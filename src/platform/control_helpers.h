// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the controls share: the mouse arguments of their events, alignment, and colours set
// in the palette.

#include "platform/controls.h"
#include "platform/mouse_args.h"

#include <QPalette>

namespace forms {

// Where the receiver itself is the place the event names.
inline MouseArgs mouseArgs(const QMouseEvent& event)
{
    return mouseArgsAt(event, event.position());
}

Qt::Alignment qtAlignment(Alignment alignment);

inline constexpr char ForeColorGiven[] = "kelparoForeColorGiven";

void setRole(QWidget& w, QPalette::ColorRole role, const QColor& color);

} // namespace forms
