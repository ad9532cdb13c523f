// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A notification area of the test's own, in place of the desktop's.

#include "platform/shell.h"

#include <vector>

namespace platform {

// While one lives, the tray icons go to it instead of the desktop: it keeps them by the
// program's own rules, records every call and a test delivers the clicks. One at a time.
class TestTray final : public NotificationArea
{
public:
    TestTray();
    ~TestTray() override;
    TestTray(const TestTray&) = delete;
    TestTray& operator=(const TestTray&) = delete;
    TestTray(TestTray&&) = delete;
    TestTray& operator=(TestTray&&) = delete;

    // Whether there is a notification area (true unless the test says otherwise).
    void setAvailable(bool available) { m_available = available; }
    bool available() const override { return m_available; }

    // Every record the calls were given, with their message, in order.
    struct Call
    {
        DWORD message = 0;
        NOTIFYICONDATA data;
        BOOL result = 0;
    };
    const std::vector<Call>& calls() const { return m_calls; }

    // Delivers a mouse message (WM_LBUTTONDOWN, ...) from the icon (hWnd, uID) as the
    // desktop would, and handles it before returning. false when there is no such icon.
    bool click(HWND hWnd, UINT uID, UINT mouseMessage);

    BOOL notify(DWORD message, const NOTIFYICONDATA& data) override;

protected:
    bool added(const Icon&) override { return m_available; }
    void changed(const Icon&, UINT) override { }
    void removed(const Icon&) override { }

private:
    bool m_available = true;
    std::vector<Call> m_calls;
    NotificationArea* m_previous = nullptr;
};

} // namespace platform
