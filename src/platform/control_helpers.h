// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the controls share: the mouse arguments of their events, alignment, colours set
// in the palette, and which texts QPainter lays out as one plain line.

#include "platform/controls.h"

#include <QPalette>

class QMouseEvent;
class QString;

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

// The line width QPainter lays an unwrapped text out at.
inline constexpr qreal UnwrappedLineWidth = 0x01000000;

// A text QPainter lays out as it stands, in one line: nothing it replaces or breaks at
// first (tabs, returns, line ends, length variants) and nothing that needs the
// bidirectional algorithm, which it skips when it only measures.
bool isOneSimpleLine(const QString& text);

} // namespace forms
