// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi.h"
#include "platform/shell.h"
#include "support/fakes/test_tray.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Stands in for the tray host's picture box: what arrives as mouse moves.
class PictureLike final : public QWidget
{
public:
    std::vector<int> moveX;

protected:
    void mouseMoveEvent(QMouseEvent* e) override { moveX.push_back(e->position().toPoint().x()); }
};

constexpr char Tip[] = "Kelparo V2.1   By Quorrin";

// The record the tray host fills: 88 bytes, message, icon and tip, tip blank-filled.
NOTIFYICONDATA addRecord(HWND owner, HICON icon)
{
    NOTIFYICONDATA nid;
    nid.cbSize = 88;
    nid.hWnd = owner;
    nid.uID = 1;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = WM_MOUSEMOVE;
    nid.hIcon = icon;
    std::memset(nid.szTip, ' ', sizeof nid.szTip);
    std::memcpy(nid.szTip, Tip, sizeof Tip); // with its NUL
    return nid;
}

NOTIFYICONDATA removalRecord(HWND owner)
{
    NOTIFYICONDATA nid;
    nid.cbSize = 88;
    nid.hWnd = owner;
    nid.uID = 1;
    return nid;
}

QIcon redIcon()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    return QIcon(picture);
}

TEST(TrayIcon, AddsWithTheTipAsGivenAndDeletes)
{
    platform::TestTray tray;
    PictureLike picture;
    const HWND owner = platform::hwndOf(&picture);
    platform::IconHandle icon(redIcon());
    NOTIFYICONDATA add = addRecord(owner, icon.handle());
    EXPECT_EQ(add.uFlags, 7u);

    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &add));
    ASSERT_EQ(tray.icons().size(), 1u);
    const platform::TestTray::Icon& shown = tray.icons()[0];
    EXPECT_EQ(shown.hWnd, owner);
    EXPECT_EQ(shown.uID, 1u);
    EXPECT_EQ(shown.uCallbackMessage, WM_MOUSEMOVE);
    EXPECT_EQ(shown.hIcon, icon.handle());
    EXPECT_EQ(shown.tip, QStringLiteral("Kelparo V2.1   By Quorrin")); // up to the NUL, blanks kept

    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &add)); // already there
    NOTIFYICONDATA remove = removalRecord(owner);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &remove));
    EXPECT_TRUE(tray.icons().empty());
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &remove)); // gone
    ASSERT_EQ(tray.calls().size(), 4u);
    EXPECT_EQ(tray.calls()[2].message, NIM_DELETE);
}

TEST(TrayIcon, ModifyChangesOnlyTheFieldsItNames)
{
    platform::TestTray tray;
    PictureLike picture;
    const HWND owner = platform::hwndOf(&picture);
    platform::IconHandle red(redIcon());
    NOTIFYICONDATA add = addRecord(owner, red.handle());
    add.uFlags = NIF_MESSAGE | NIF_ICON;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &add));
    EXPECT_TRUE(tray.icons().at(0).tip.isEmpty()) << "no tip was named";

    NOTIFYICONDATA change = removalRecord(owner);
    change.uFlags = NIF_TIP;
    change.uCallbackMessage = WM_LBUTTONDOWN; // not named: stays
    std::memcpy(change.szTip, "new", 4);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &change));
    const platform::TestTray::Icon& icon = tray.icons().at(0);
    EXPECT_EQ(icon.tip, QStringLiteral("new"));
    EXPECT_EQ(icon.uCallbackMessage, WM_MOUSEMOVE);
    EXPECT_EQ(icon.hIcon, red.handle());
    EXPECT_EQ(icon.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);

    change.uID = 2; // no such icon
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &change));
    EXPECT_FALSE(Shell_NotifyIconA(7, &change)) << "an unknown message";
}

TEST(TrayIcon, RefusesBadRecords)
{
    platform::TestTray tray;
    QWidget owner;
    NOTIFYICONDATA add = addRecord(platform::hwndOf(&owner), 0);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
    add.cbSize = 87;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &add));
    add.cbSize = 88;
    add.hWnd = 0x10FFFFFF; // not a window
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &add));
    EXPECT_TRUE(tray.icons().empty());
    // A tip that fills the whole field without a NUL is read to the field's end, no further.
    add.hWnd = platform::hwndOf(&owner);
    std::memset(add.szTip, 'x', sizeof add.szTip);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &add));
    EXPECT_EQ(tray.icons().at(0).tip, QString(64, u'x'));
}

TEST(TrayIcon, ClicksReachTheOwnerAsTheMouseMessageInTheCallback)
{
    platform::TestTray tray;
    PictureLike picture;
    const HWND owner = platform::hwndOf(&picture);
    NOTIFYICONDATA add = addRecord(owner, 0);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &add));

    for (UINT mouse : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDBLCLK})
        EXPECT_TRUE(tray.click(owner, 1, mouse));
    EXPECT_FALSE(tray.click(owner, 2, WM_LBUTTONDOWN));
    // As mouse moves whose x is the message number: 513 left, 516 right, 515 double.
    EXPECT_EQ(picture.moveX, (std::vector<int>{513, 516, 515}));
}

TEST(TrayIcon, WithoutANotificationAreaTheAddFailsQuietly)
{
    platform::TestTray tray;
    tray.setAvailable(false);
    EXPECT_FALSE(platform::trayAvailable());
    QWidget owner;
    NOTIFYICONDATA add = addRecord(platform::hwndOf(&owner), 0);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &add));
    // The icon waits for a host and can still be removed.
    NOTIFYICONDATA remove = removalRecord(add.hWnd);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &remove));
}

// The real desktop path, offscreen: there is no notification area here.
TEST(TrayIcon, TheDesktopTrayFailsQuietlyWhereThereIsNone)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a notification area; the no-tray path cannot be seen here";
    PictureLike picture;
    platform::IconHandle icon(redIcon());
    NOTIFYICONDATA add = addRecord(platform::hwndOf(&picture), icon.handle());
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &add));
    // Kept, waiting for a host: it can be changed and removed.
    add.uFlags = NIF_TIP;
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &add));
    NOTIFYICONDATA remove = removalRecord(add.hWnd);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &remove));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &remove));
}

} // namespace
