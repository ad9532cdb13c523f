// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/on_screen.h"

#include <QGuiApplication>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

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

bool reachableOnAny(const QRect& frame, const QList<ScreenArea>& screens)
{
    return std::any_of(screens.begin(), screens.end(),
                       [&frame](const ScreenArea& screen) { return reachableOn(frame, screen.geometry); });
}

QList<ScreenArea> screenAreas()
{
    QList<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    return screens;
}

// Until the window manager has framed the window, its frame is not known: a title bar and
// borders of the usual size are allowed for, so that the frame, and not only the client
// area, ends up on the screen.
QRect frameOf(const QWidget& window)
{
    QSize size = window.frameGeometry().size();
    if (size == window.size())
        size += QSize(UnknownFrame.left() + UnknownFrame.right(), UnknownFrame.top() + UnknownFrame.bottom());
    return {window.pos(), size};
}

void moveTo(QWidget& window, const QPoint& place)
{
    if (place != window.pos())
        window.move(place);
}

int clampInto(int place, int length, int low, int areaLength)
{
    // Larger than the area: its start on the area's start, where a title bar is.
    if (length >= areaLength)
        return low;
    return std::clamp(place, low, low + areaLength - length);
}

// One for the application: the windows it keeps, and one look at them all after a burst
// of screen changes (an unplugged monitor changes the others' geometry too).
class ScreenWatch final : public QObject
{
public:
    explicit ScreenWatch(QGuiApplication& application)
        : QObject(&application)
    {
        m_settle.setSingleShot(true);
        m_settle.setInterval(SettleTime);
        connect(&m_settle, &QTimer::timeout, this, &ScreenWatch::keepAll);
        connect(&application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            follow(*screen);
            changed();
        });
        connect(&application, &QGuiApplication::screenRemoved, this, &ScreenWatch::changed);
        for (QScreen* screen : QGuiApplication::screens())
            follow(*screen);
    }

    static ScreenWatch& instance()
    {
        static QPointer<ScreenWatch> watch;
        if (!watch)
            watch = new ScreenWatch(*qGuiApp);
        return *watch;
    }

    void add(QWidget& window)
    {
        m_windows.removeAll(nullptr);
        if (!m_windows.contains(&window))
            m_windows.append(&window);
    }

private:
    // Long enough for the window manager to have framed and moved what it moves itself.
    static constexpr int SettleTime = 250; // ms

    void follow(const QScreen& screen)
    {
        connect(&screen, &QScreen::geometryChanged, this, &ScreenWatch::changed);
        connect(&screen, &QScreen::availableGeometryChanged, this, &ScreenWatch::changed);
    }

    // The first change of a burst comes before the window manager has moved anything.
    void changed()
    {
        if (!m_settle.isActive()) {
            m_before.clear();
            for (const QPointer<QWidget>& window : std::as_const(m_windows)) {
                if (window)
                    m_before.append({window, frameOf(*window)});
            }
        }
        m_settle.start();
    }

    void keepAll()
    {
        const QList<ScreenArea> screens = screenAreas();
        m_windows.removeAll(nullptr);
        for (const QPointer<QWidget>& window : std::as_const(m_windows)) {
            const QRect now = frameOf(*window);
            QRect before = now;
            for (const auto& [known, frame] : std::as_const(m_before)) {
                if (known == window)
                    before = frame;
            }
            moveTo(*window, placeAfterScreensChanged(before, now, screens));
        }
        m_before.clear();
    }

    QTimer m_settle;
    QList<QPointer<QWidget>> m_windows;
    QList<std::pair<QPointer<QWidget>, QRect>> m_before;
};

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

QPoint placeAfterScreensChanged(const QRect& before, const QRect& now, const QList<ScreenArea>& screens)
{
    if (!screens.isEmpty() && !reachableOnAny(before, screens))
        return reachablePlace(QRect(before.topLeft(), now.size()), screens);
    return reachablePlace(now, screens);
}

void keepOnScreen(QWidget& window)
{
    moveTo(window, reachablePlace(frameOf(window), screenAreas()));
}

void keepOnScreenFromNowOn(QWidget& window)
{
    ScreenWatch::instance().add(window);
}

} // namespace platform
