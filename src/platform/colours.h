// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>

namespace forms {

// Colours

inline QColor RGB(int red, int green, int blue)
{
    return QColor(red, green, blue);
}

// The desktop's colours of these names (from the application palette).
enum class SystemColor { ButtonFace, ButtonText, Window, WindowText, CaptionText, GrayText };
QColor systemColor(SystemColor which);

// How well one colour reads on the other, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// What ordinary text needs to stay readable.
inline constexpr double ReadableContrast = 4.5;
// The text colour for a control whose background is fixed: the desktop's own while it
// reads well there, else black or white, whichever reads better. Under a dark palette the
// desktop's light text would otherwise land on the light fixed backgrounds.
QColor readableTextOn(const QColor& background, const QColor& preferred);
// The other way round, for a surface whose texts have fixed colours: the desktop's colour
// while every text reads well on it, else black or white, whichever serves the least
// readable text better.
QColor readableBackgroundFor(const QList<QColor>& texts, const QColor& preferred);

} // namespace forms
