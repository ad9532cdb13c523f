// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The style an LED bar's text box is drawn in: the application's own, except that the
// box's panel (its base and its frame) is drawn once for each size and look and copied
// from then on. The rate in the box changes at every tick, and the panel's rounded,
// smoothed frame cost more than everything else the LED bars draw: with the copy, two
// windows on LED bars under 5 MB/s took 1.41 times the CPU of the bare Qt program instead
// of 1.59 (bench/side-by-side --mode leds --runs 3, medians of the runs' ratios).

#include <QPixmap>
#include <QProxyStyle>
#include <QRect>

namespace meters {

class PanelStyle final : public QProxyStyle
{
public:
    PanelStyle() = default;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    // What the panel was last drawn for.
    struct Look
    {
        QSize size;
        int state = 0;
        qint64 palette = 0;
        int lineWidth = 0;
        int midLineWidth = 0;
        int features = 0;
        int direction = 0;
        bool operator==(const Look&) const = default;
    };
    mutable Look m_look;
    mutable QPixmap m_panel;
};

} // namespace meters
