// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/colours.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace forms {

// Desktop colours come from the application palette, and two pickers replace a preferred colour
// that reads badly. Both keep it while contrastRatio, built on luminance, reaches
// ReadableContrast, and otherwise take black or white, whichever scores higher.
QColor systemColor(SystemColor which)
{
    // Read afresh on each call, so a colour a caller has stored does not follow a later palette
    // change.
    const QPalette palette = QApplication::palette();
    switch (which) {
    case SystemColor::ButtonFace:
        return palette.color(QPalette::Button);
    case SystemColor::ButtonText:
        return palette.color(QPalette::ButtonText);
    case SystemColor::Window:
        return palette.color(QPalette::Base);
    case SystemColor::WindowText:
        return palette.color(QPalette::Text);
    case SystemColor::CaptionText:
        return palette.color(QPalette::HighlightedText);
    case SystemColor::GrayText:
        return palette.color(QPalette::Disabled, QPalette::Text);
    }
    return palette.color(QPalette::Button);
}

namespace {

// Relative luminance of an sRGB colour, 0 for black to 1 for white.
double luminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Larger over smaller makes the argument order irrelevant; 0.05 keeps the divisor above zero:
    // white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextOn(const QColor& background, const QColor& preferred)
{
    if (contrastRatio(preferred, background) >= ReadableContrast)
        return preferred;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // Mid grey 128 has luminance about 0.216: black scores 5.3, white 3.9, so black wins. The
    // better one never falls below about 4.58.
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QColor readableBackgroundFor(const QList<QColor>& texts, const QColor& preferred)
{
    const auto worst = [&texts](const QColor& background) {
        // The highest possible ratio, so an empty list keeps the preferred colour.
        double least = 21;
        for (const QColor& text : texts)
            least = std::min(least, contrastRatio(text, background));
        return least;
    };
    if (worst(preferred) >= ReadableContrast)
        return preferred;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // Mixed texts can defeat both: with black and white texts each scores 1, and the tie gives
    // black.
    return worst(black) >= worst(white) ? black : white;
}

} // namespace forms
