// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping a top-level window where its user can reach it: a place read from the settings
// may lie off every screen (a hand-edited 32767, a monitor unplugged, a smaller
// resolution). The stored place stays as it is; only where the window is shown changes.

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace platform {

struct ScreenArea
{
    QRect geometry;  // the whole screen
    QRect available; // without the panels and docks
};

// Less of a window than this on a screen, in pixels each way, cannot be grabbed.
inline constexpr int MinReachable = 24;

// Where a window with this frame rectangle is shown: its own place when enough of it lies
// on some screen, else the nearest point of the nearest screen's available area at which
// it fits (its top-left corner on that area when it is larger). With no screens at all,
// its own place.
QPoint reachablePlace(const QRect& frame, const QList<ScreenArea>& screens);

// Where a window is shown after the screens changed, given its frame just before the change
// and now. A window manager moves a window off a removed screen only as far as to leave a
// sliver on another; what counts is whether the place it had is still reachable.
QPoint placeAfterScreensChanged(const QRect& before, const QRect& now, const QList<ScreenArea>& screens);

// The same for a top-level widget on this desktop's screens; moves it if need be.
void keepOnScreen(QWidget& window);

// From now on, whenever a screen is added or removed or changes its geometry, the window
// is kept on the screens as above, shown or hidden. Only where it is shown changes.
void keepOnScreenFromNowOn(QWidget& window);

} // namespace platform
