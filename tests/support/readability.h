// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Desktop palettes to render the forms under, and how well a text reads in a picture of
// it: measured on the pixels, not on the colours asked for.

#include "platform/forms.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace testsupport {

inline QPalette paletteOf(QColor window, QColor windowText, QColor base, QColor text, QColor button, QColor buttonText)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, buttonText);
    p.setColor(QPalette::HighlightedText, text);
    return p;
}

struct NamedPalette
{
    const char* name;
    QPalette palette;
};

inline std::vector<NamedPalette> palettes()
{
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    return {
        {"light", paletteOf(QColor(239, 239, 239), black, white, black, QColor(239, 239, 239), black)},
        {"dark", paletteOf(QColor(53, 53, 53), white, QColor(42, 42, 42), white, QColor(53, 53, 53), white)},
        {"dark grey text",
         paletteOf(QColor(35, 38, 41), QColor(200, 200, 200), QColor(27, 30, 32), QColor(200, 200, 200),
                   QColor(49, 54, 59), QColor(200, 200, 200))},
        {"high contrast",
         paletteOf(black, QColor(255, 255, 0), black, QColor(255, 255, 0), black, QColor(255, 255, 0))},
    };
}

// Of the inner pixels (the border left out), the commonest is the background; the text
// is the pixel that stands out from it most.
inline double renderedContrast(const QImage& picture, int border)
{
    QHash<QRgb, int> counts;
    for (int y = border; y < picture.height() - border; ++y)
        for (int x = border; x < picture.width() - border; ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, forms::contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

// The same for a text of a known colour: the rendered pixel nearest that colour against the
// commonest, so that a neighbour's edge in the picture does not count as text.
inline double renderedContrastOf(const QImage& picture, const QColor& text)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    QRgb nearest = 0;
    int nearestDistance = 4 * 255 * 255;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
        const int dr = qRed(it.key()) - text.red();
        const int dg = qGreen(it.key()) - text.green();
        const int db = qBlue(it.key()) - text.blue();
        if (const int distance = dr * dr + dg * dg + db * db; distance < nearestDistance) {
            nearestDistance = distance;
            nearest = it.key();
        }
    }
    return forms::contrastRatio(QColor(nearest), QColor(background));
}

// What the window shows where the control is (or where this part of it is), with all that
// lies behind it: a transparent label's container, a frame's own colour.
inline QImage shownAt(const QWidget& control, QRect part = {})
{
    if (part.isNull())
        part = control.rect();
    QWidget* top = control.window();
    return top->grab(QRect(control.mapTo(top, part.topLeft()), part.size())).toImage();
}

} // namespace testsupport
