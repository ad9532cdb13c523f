// SPDX-License-Identifier: GPL-3.0-or-later
// A tray icon with the desktop calls alone, for the real-desktop test: it adds an icon,
// reports every callback that reaches its owner as a mouse move ("callback 513"), and on
// a right press opens a popup menu at the cursor whose first column is an owner-drawn
// caption bar turned upright ("menu-open", then "menu-result <command>"). It ends by
// itself after a while, so that a broken test cannot leave it behind.

#include "platform/gdi.h"
#include "platform/menus.h"
#include "platform/shell.h"
#include "platform/windows.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr auto Lifetime = 90s;
constexpr UINT AboutCommand = 1000;
constexpr UINT ExitCommand = 2000;
constexpr int SidebarWidth = 18;

void say(const char* format, long value)
{
    std::printf(format, value);
    std::printf("\n");
    std::fflush(stdout);
}

class Probe;
Probe* g_probe = nullptr;
WNDPROC g_savedProc = nullptr;

// Our own picture: a dial face with a needle.
QIcon probeIcon()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(20, 40, 60));
    painter.setPen(QPen(QColor(240, 240, 240), 2));
    painter.drawEllipse(2, 2, 28, 28);
    painter.setPen(QPen(QColor(255, 80, 40), 3));
    painter.drawLine(16, 16, 25, 8);
    return QIcon(picture);
}

// The owner of the icon and the menu: never shown, like a hidden host form.
class Probe final : public QWidget
{
public:
    Probe()
        : m_icon(probeIcon())
        , m_dc(&m_strip)
    {
        setWindowTitle(QStringLiteral(" Probe Menu"));
        m_strip.fill(Qt::white);
    }
    Q_DISABLE_COPY_MOVE(Probe)

    void addIcon()
    {
        NOTIFYICONDATA nid;
        nid.cbSize = sizeof nid;
        nid.hWnd = platform::hwndOf(this);
        nid.uID = 1;
        nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        nid.uCallbackMessage = WM_MOUSEMOVE;
        nid.hIcon = m_icon.handle();
        std::strncpy(nid.szTip, "Kelparo probe   tip", sizeof nid.szTip - 1);
        say("tray-available %ld", platform::trayAvailable() ? 1 : 0);
        say("icon-added %ld", Shell_NotifyIconA(NIM_ADD, &nid));
    }

    void removeIcon()
    {
        NOTIFYICONDATA nid;
        nid.cbSize = sizeof nid;
        nid.hWnd = platform::hwndOf(this);
        nid.uID = 1;
        Shell_NotifyIconA(NIM_DELETE, &nid);
    }

    // The caption bar, drawn into our strip and turned a quarter turn into the menu.
    void drawSidebar(const DRAWITEMSTRUCT& dis)
    {
        RECT about{};
        GetMenuItemRect(platform::hwndOf(this), m_menu, 1, &about);
        RECT exit{};
        GetMenuItemRect(platform::hwndOf(this), m_menu, 3, &exit);
        const int length = exit.bottom - about.top - 1;
        RECT bar;
        SetRect(&bar, 0, 0, length, SidebarWidth);
        DrawCaption(platform::hwndOf(this), m_dc.hdc(), &bar, DC_ACTIVE | DC_SMALLCAP | DC_TEXT | DC_GRADIENT);
        for (int x = 0; x <= length; ++x)
            for (int y = 0; y < SidebarWidth; ++y)
                SetPixel(dis.hDC, y, length - x, GetPixel(m_dc.hdc(), x, y));
        m_strip.fill(Qt::white);
    }

    void openMenu()
    {
        m_menu = CreatePopupMenu();
        AppendMenuA(m_menu, MF_OWNERDRAW | MF_DISABLED, AboutCommand, nullptr);
        AppendMenuA(m_menu, MF_MENUBARBREAK, AboutCommand, "About");
        AppendMenuA(m_menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m_menu, MF_STRING, ExitCommand, "Exit");
        POINTAPI at;
        GetCursorPos(&at);
        QTimer::singleShot(0, this, [] { say("menu-open %ld", 1); });
        const BOOL chosen = TrackPopupMenu(m_menu, TPM_RETURNCMD, at.x, at.y, 0, platform::hwndOf(this), nullptr);
        DestroyMenu(m_menu);
        m_menu = 0;
        say("menu-result %ld", chosen);
        if (chosen == ExitCommand) {
            removeIcon();
            QCoreApplication::quit();
        }
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int message = event->position().toPoint().x();
        say("callback %ld", message);
        if (message == static_cast<int>(WM_RBUTTONDOWN))
            openMenu();
    }

private:
    platform::IconHandle m_icon;
    QImage m_strip{400, SidebarWidth, QImage::Format_RGB32};
    platform::DeviceContext m_dc;
    HMENU m_menu = 0;
};

LRESULT probeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MEASUREITEM) {
        MEASUREITEMSTRUCT mis;
        RtlMoveMemory(&mis, reinterpret_cast<void*>(lParam), sizeof mis);
        mis.itemWidth = 5;
        RtlMoveMemory(reinterpret_cast<void*>(lParam), &mis, sizeof mis);
        return 0;
    }
    if (msg == WM_DRAWITEM) {
        DRAWITEMSTRUCT dis;
        RtlMoveMemory(&dis, reinterpret_cast<void*>(lParam), sizeof dis);
        if (g_probe)
            g_probe->drawSidebar(dis);
        return 0;
    }
    return CallWindowProcA(g_savedProc, hwnd, msg, wParam, lParam);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    auto probe = std::make_unique<Probe>();
    g_probe = probe.get();
    g_savedProc = SetWindowLongA(platform::hwndOf(probe.get()), GWL_WNDPROC, &probeProc);
    probe->addIcon();
    QTimer::singleShot(Lifetime, &app, [] {
        say("lifetime-over %ld", 1);
        EndMenu();
        QCoreApplication::exit(3);
    });
    const int status = QApplication::exec();
    g_probe = nullptr;
    return status;
}
