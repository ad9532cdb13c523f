// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/on_screen.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace platform {
namespace {

constexpr QMargins UnknownFrame(4, 28, 4, 4); // pixels

bool reachableOn(const QRect& frame, const QRect& screen)
{
    const QRect part = frame.intersected(screen);
    return part.width() >= std::min(MinReachable, frame.width())
        && part.height() >= std::min(MinReachable, frame.height());
}

// Squared distance between the two rectangles (0 when they meet).
std::int64_t distance(const QRect& a, const QRect& b)
{
    const auto gap = [](int lowA, int highA, int lowB, int highB) -> std::int64_t {
        if (highA < lowB)
            return std::int64_t{lowB} - highA;
        if (highB < lowA)
            return std::int64_t{lowA} - highB;
        return 0;
    };
    const std::int64_t dx = gap(a.left(), a.right(), b.left(), b.right());
    const std::int64_t dy = gap(a.top(), a.bottom(), b.top(), b.bottom());
    return dx * dx + dy * dy;
}

int clampInto(int place, int length, int low, int areaLength)
{
    // Larger than the area: its start on the area's start, where a title bar is.
    if (length >= areaLength)
        return low;
    return std::clamp(place, low, low + areaLength - length);
}

} // namespace

QPoint reachablePlace(const QRect& frame, const QList<ScreenArea>& screens)
{
    const ScreenArea* nearest = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const ScreenArea& screen : screens) {
        if (reachableOn(frame, screen.geometry))
            return frame.topLeft();
        const std::int64_t d = distance(frame, screen.geometry);
        if (d < best) {
            best = d;
            nearest = &screen;
        }
    }
    if (!nearest)
        return frame.topLeft();
    const QRect area = nearest->available.isValid() ? nearest->available : nearest->geometry;
    return {clampInto(frame.x(), frame.width(), area.x(), area.width()),
            clampInto(frame.y(), frame.height(), area.y(), area.height())};
}

void keepOnScreen(QWidget& window)
{
    QList<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    // Until the window manager has framed the window, its frame is not known: a title
    // bar and borders of the usual size are allowed for, so that the frame, and not only
    // the client area, ends up on the screen.
    QSize size = window.frameGeometry().size();
    if (size == window.size())
        size += QSize(UnknownFrame.left() + UnknownFrame.right(), UnknownFrame.top() + UnknownFrame.bottom());
    const QRect frame(window.pos(), size);
    const QPoint place = reachablePlace(frame, screens);
    if (place != window.pos())
        window.move(place);
}

} // namespace platform
