// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the texts of a window fit: each label's text, laid out as the label lays it out
// with the font this machine resolved, must lie inside its label and every container up
// to the window, and no two texts may share a pixel. A face that is missing and replaced
// by a wider one shows here as a text that runs into its neighbour or is cut off.

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace textfit {

struct PlacedText
{
    QString control; // the control's name, with its container's ("fraInfo/Label7")
    QString text;
    QRectF ink; // around the glyphs, in the window's coordinates
    QRect clip; // where the text may paint: its control within its containers, same coordinates
};

// The texts the window shows as it stands: visible labels, the labels a meter keeps
// hidden and paints itself, and the captions of command buttons.
std::vector<PlacedText> textsOf(const QWidget& window);

// What does not fit, one line each: a text beyond where it may paint, or two texts whose
// glyphs share a pixel, with the texts and their boxes. Empty when everything fits.
QStringList problems(const QWidget& window);

// "x,y wxh", as the lines above give boxes.
QString boxText(const QRect& box);

} // namespace textfit
