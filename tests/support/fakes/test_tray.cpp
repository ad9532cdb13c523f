// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fakes/test_tray.h"

#include <QCoreApplication>

namespace platform {

// Takes the place of the current notification area and restores it on destruction. Calls go
// through the base class's rules before being recorded, and clicks are posted and then delivered
// at once.
TestTray::TestTray()
    : m_previous(setNotificationArea(this))
{
}

TestTray::~TestTray()
{
    setNotificationArea(m_previous);
}

BOOL TestTray::notify(DWORD message, const NOTIFYICONDATA& data)
{
    const BOOL result = NotificationArea::notify(message, data);
    // Recorded after the base call so that its result is kept too, including for calls it refused.
    m_calls.push_back({message, data, result});
    return result;
}

bool TestTray::click(HWND hWnd, UINT uID, UINT mouseMessage)
{
    if (!postClick(hWnd, uID, mouseMessage))
        return false;
    // Runs the calls queued for the application object now; otherwise the click would wait for the
    // event loop and the test would check too early.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    return true;
}

} // namespace platform
