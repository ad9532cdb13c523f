// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/frm_menu.h"

#include "monitor/frm_main.h"
#include "platform/gdi.h"
#include "platform/log.h"
#include "platform/menus.h"
#include "platform/msgbox.h"
#include "platform/network_source.h"
#include "platform/shell.h"
#include "platform/windows.h"
#include "settings/ini.h"
#include "stats/adaptors.h"
#include "tray/frm_pop.h"
#include "tray/hook.h"
#include "tray/mod_start.h"
#include "tray/shell_state.h"
#include "tray/sys_tray_menu.h"

#include <QIcon>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr int HostWidth = 3735;
constexpr int HostHeight = 900;
constexpr int PopupInterval = 2000; // ms

constexpr int PictureLeft = 2880;
constexpr int PictureTop = 60;
constexpr int PictureSize = 495;

const QString HostDesignCaption = QStringLiteral("Kelparo V" KELPARO_VERSION);
const QString ReloadedCaption = QStringLiteral(" Kelparo V" KELPARO_VERSION " By Quorrin");
// Three blanks before "By".
constexpr char TrayTip[] = "Kelparo V" KELPARO_VERSION "   By Quorrin";
const QString IconResource = QStringLiteral(":/kelparo.png");

constexpr DWORD NotifyIconRecordSize = 88;
constexpr UINT TrayIconId = 1;
constexpr UINT TrayIconFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP; // 7
constexpr UINT TrayCallbackMessage = WM_MOUSEMOVE;               // 512

QPointer<frmMenu>& hostPointer()
{
    static QPointer<frmMenu> host;
    return host;
}

bool isGone(const frmMenu* form)
{
    return !form || form->state() == forms::Form::State::Unloading || form->state() == forms::Form::State::Unloaded;
}

} // namespace

frmMenu::frmMenu(NetworkSource& source)
    : forms::Form(forms::FormBorder::SizableToolWindow)
    , m_source(source)
    , m_sampler(source, this)
{
    setObjectName(QStringLiteral("frmMenu"));
    setCaption(HostDesignCaption);
    setWidth(HostWidth);
    setHeight(HostHeight);
    // The surface the menu's title strip is drawn on is made when a menu first needs it.
    m_surfaceDC = std::make_unique<platform::DeviceContext>(&surface());

    m_tmrPopup = new forms::Timer(this, PopupInterval, false);
    m_tmrPopup->setObjectName(QStringLiteral("tmrPopup"));
    connect(m_tmrPopup, &forms::Timer::Tick, this, &frmMenu::tmrPopup_Timer);

    const QIcon icon(forms::SharedPicture(IconResource));
    m_icon = std::make_unique<platform::IconHandle>(icon);
    m_Picture1 = new forms::PictureBox(this);
    m_Picture1->setObjectName(QStringLiteral("Picture1"));
    forms::Move(*m_Picture1, PictureLeft, PictureTop, PictureSize, PictureSize);
    m_Picture1->setPicture(icon.pixmap(forms::TwipsToPixels(PictureSize)));
    connect(m_Picture1, &forms::PictureBox::MouseMove, this, &frmMenu::Picture1_MouseMove);
}

frmMenu::~frmMenu() = default;

HWND frmMenu::hWnd() const
{
    return platform::hwndOf(const_cast<frmMenu*>(this)); // the handle is made at the first ask
}

HWND frmMenu::picture1Handle() const
{
    return platform::hwndOf(m_Picture1);
}

HDC frmMenu::surfaceDC() const
{
    return m_surfaceDC->hdc();
}

void frmMenu::ensureSurfaceSize(int width, int height)
{
    if (!AutoRedraw())
        setAutoRedraw(true);
    QImage& image = surface();
    if (image.width() >= width && image.height() >= height)
        return;
    QImage grown(std::max(width, image.width()), std::max(height, image.height()), image.format());
    grown.fill(BackColor());
    image = std::move(grown);
}

void frmMenu::Form_Load()
{
    m_shared.LoadedWindowCount = 0;
    // The icon asks the session bus for a tray host and makes a native window, which
    // would keep the first monitor window off the screen for a while: it comes after the
    // window set. A message box of the build (the first-run notice, a window's error)
    // still finds it in the tray, and so does a load that fails.
    const QPointer<frmMenu> self(this);
    bool iconAdded = false;
    const auto addIcon = [self, &iconAdded] {
        if (iconAdded || !self || self->state() != State::Loading)
            return;
        iconAdded = true;
        self->CreateIcon();
    };
    forms::MsgBoxHandler boxes;
    boxes = forms::setMsgBoxHandler([&boxes, addIcon](const QString& title, const QString& text, forms::MsgIcon kind) {
        addIcon();
        if (boxes)
            boxes(title, text, kind);
    });
    const auto iconAtLast = qScopeGuard([&boxes, addIcon] {
        forms::setMsgBoxHandler(boxes);
        // Also on the way out of a failed load, where nothing may throw.
        try {
            addIcon();
        } catch (...) {
            qCWarning(lcTray, "the tray icon could not be added (%s); a right click on a monitor window opens the menu",
                      qUtf8Printable(platform::currentFailure()));
        }
    });
    LoadAdaptorWindows();
    // Minimised, as it was designed. That makes its native window, which would also keep
    // the first monitor window waiting.
    if (state() == State::Loading)
        setWindowState(Qt::WindowMinimized);
    addIcon();
    modHook::HookMenuWindow(*this);
}

void frmMenu::Form_Unload()
{
    m_tmrPopup->setEnabled(false);
    unloadWindowSet();
    DeleteIcon();
}

void frmMenu::CreateIcon()
{
    NOTIFYICONDATA record;
    record.cbSize = NotifyIconRecordSize;
    record.hWnd = picture1Handle();
    record.uID = TrayIconId;
    record.uFlags = TrayIconFlags;
    record.uCallbackMessage = TrayCallbackMessage;
    record.hIcon = m_icon->handle();
    std::memset(record.szTip, ' ', sizeof record.szTip);
    std::memcpy(record.szTip, TrayTip, sizeof TrayTip); // with its NUL
    // A tray that draws the icon's menu itself (a StatusNotifierItem host, on a right
    // click) shows our menu, as it stands when it opens, and its choices do what ours do.
    const QPointer<frmMenu> self(this);
    platform::IconMenu menu;
    menu.menu = [self] { return self ? self->m_shared.TrayMenuHandle : HMENU{0}; };
    menu.aboutToShow = [self] {
        if (self && self->isLoaded())
            ModSysTrayMenu::MarkWhatCanBeSeen(self->m_shared);
    };
    menu.chosen = [self](UINT c) {
        if (self && self->isLoaded())
            ModSysTrayMenu::CarryOutCommand(*self, c);
    };
    platform::setNotifyIconMenu(record.hWnd, TrayIconId, std::move(menu));
    Shell_NotifyIconA(NIM_ADD, &record);
}

void frmMenu::DeleteIcon()
{
    NOTIFYICONDATA record;
    record.cbSize = NotifyIconRecordSize;
    record.hWnd = picture1Handle();
    record.uID = TrayIconId;
    Shell_NotifyIconA(NIM_DELETE, &record);
    platform::setNotifyIconMenu(record.hWnd, TrayIconId, {});
}

// The reload protocol, as it runs:
//  1. Count: LoadAdaptorWindows counts the adapters once, sizes AdaptorWindows to the
//     count and makes one frmMain per slot, connected to the host before it loads.
//  2. Build and number: each window's load adds 1 to LoadedWindowCount and takes the new
//     value as its number, so window i normally measures adapter i. A window that fails
//     to load costs only its slot.
//  3. Error during load or tick: a window whose number is above the adapter count
//     (AdaptorError) stops its timers, gives its number back, yields, unloads itself,
//     yields again and asks for a reload; a tick that finds the set changed yields and
//     asks. Either way the question reaches ReloadMe through reloadRequested.
//  4. Reload: ReloadMe unloads the set, removes the icon, resets the shared state (the
//     counts start again at 0), adds the icon again and builds a fresh set from step 1
//     and a fresh menu from it.
//  5. Deferred reload: a question that comes while a set is being built (a message box
//     inside a load lets the windows made so far tick) waits for the build to finish and
//     then runs once, from the event loop.

frmMain* frmMenu::makeWindow()
{
    auto* window = new frmMain(m_shared, m_sampler, m_dial); // the toolkit deletes it after its unload
    // A window may still ask while it unloads (AdaptorError); a host that is unloading
    // or gone hears no more questions.
    const auto listening = [this] { return state() == State::Loading || isLoaded(); };
    connect(window, &frmMain::reloadRequested, this, [this, listening] {
        if (listening())
            ReloadMe();
    });
    connect(window, &frmMain::menuAtCursorRequested, this, &frmMenu::ShowMenuAtCursor);
    return window;
}

void frmMenu::ShowMenuAtCursor()
{
    if (state() == State::Loading || isLoaded())
        ModSysTrayMenu::ShowTrayMenu(*this, ModSysTrayMenu::MenuOrigin::MonitorWindow);
}

void frmMenu::LoadAdaptorWindows()
{
    const QPointer<frmMenu> self(this);
    m_building = true;
    // A build that fails part-way must not leave later reloads waiting for it for ever.
    const auto built = qScopeGuard([self] {
        if (self)
            self->m_building = false;
    });
    // The count and every window's load, from one read of the tables.
    const SharedRead read(m_source);
    const std::int32_t Count = clsAdaptors(m_source).Count_adaptors();
    m_shared.AdaptorWindows.assign(static_cast<std::size_t>(std::max(Count, 0)) + 1, nullptr);
    m_shared.AdaptorCount = Count;
    modINI::CreateDefaultSettings();

    for (std::int32_t i = 1; i <= Count; ++i) {
        // One window that cannot be made or loaded costs only that window.
        try {
            frmMain* window = makeWindow();
            m_shared.AdaptorWindows[static_cast<std::size_t>(i)] = window;
            window->Load();
        } catch (...) {
            m_shared.AdaptorWindows[static_cast<std::size_t>(i)] = nullptr;
            qCWarning(lcTray,
                      "the window of adapter %d did not open (%s); the other windows go on, and it is tried again "
                      "when the set of adapters changes or at the next start",
                      i, qUtf8Printable(platform::currentFailure()));
        }
        if (!self || !isLoaded())
            return;
    }
    m_building = false;
    if (m_reloadPending) {
        m_reloadPending = false;
        QTimer::singleShot(0, this, [this] {
            if (isLoaded())
                ReloadMe();
        });
    }
}

void frmMenu::unloadWindowSet()
{
    // A copy: each unload may reach back into the shared set.
    const std::vector<QPointer<frmMain>> windows = m_shared.AdaptorWindows;
    for (std::size_t i = 1; i < windows.size(); ++i) {
        if (frmMain* window = windows[i].data())
            window->Unload();
    }
}

void frmMenu::ReloadMe()
{
    if (m_building) {
        m_reloadPending = true;
        return;
    }
    unloadWindowSet();
    DeleteIcon();
    setCaption(ReloadedCaption);
    m_shared.reset();
    CreateIcon();
    LoadAdaptorWindows();
    modHook::HookMenuWindow(*this);
}

void frmMenu::Picture1_MouseMove(qint16& /*Button*/, qint16& /*Shift*/, float& X, float& /*Y*/)
{
    const double message = X / static_cast<double>(forms::ScreenTwipsPerPixelX());
    if (message == static_cast<double>(WM_LBUTTONDOWN) || message == static_cast<double>(WM_RBUTTONDOWN))
        ModSysTrayMenu::ShowTrayMenu(*this, ModSysTrayMenu::MenuOrigin::Tray);
}

void frmMenu::dismissOpenMenu()
{
    frmPopForm().Show();
    forms::DoEvents();
    if (frmPop* pop = existingFrmPop())
        pop->Unload();
    m_tmrPopup->setEnabled(false);
}

void frmMenu::tmrPopup_Timer()
{
    const POINTAPI& PopupPoint = m_shared.PopupPoint;
    const RECT& SidebarRect = m_shared.SidebarRect;
    // Nothing that goes wrong here is worth a message box: the menu closes by itself anyway.
    try {
        const QPointer<frmMenu> self(this);
        POINTAPI C;
        GetCursorPos(&C);
        // The menu lies where the desktop had room for it: up and to the left of the click
        // only with the tray at the bottom right. Before any popup has been seen, that
        // is where it is taken to be, as long and as wide as its sidebar.
        RECT menu;
        if (!platform::lastPopupRect(&menu))
            SetRect(&menu, PopupPoint.x - SidebarRect.right, PopupPoint.y - SidebarRect.right, PopupPoint.x,
                    PopupPoint.y);
        // The sidebar's thickness of room on every side that is tested.
        const int margin = SidebarRect.bottom;
        const bool testA = C.x < menu.left - margin || C.x >= menu.right + margin;
        if (testA)
            dismissOpenMenu();
        if (!self)
            return;
        // The side towards the tray is left alone: the pointer goes back to the icon
        // across it, over the panel.
        const bool upward = menu.top + menu.bottom <= 2 * PopupPoint.y;
        const bool testB = upward ? C.y < menu.top - margin : C.y >= menu.bottom + margin;
        if (testB)
            dismissOpenMenu();
    } catch (...) {
        // Every 2 s while a menu is open: told once.
        if (platform::firstTimeTold(QStringLiteral("menu dismiss")))
            qCWarning(lcTray,
                      "the check that closes the tray menu when the pointer leaves it failed (%s); choose an entry or "
                      "press Esc to close it",
                      qUtf8Printable(platform::currentFailure()));
    }
}

frmMenu& frmMenuForm(NetworkSource& source)
{
    QPointer<frmMenu>& host = hostPointer();
    if (isGone(host.data()))
        host = new frmMenu(source); // deleted by the toolkit after its unload
    return *host;
}

frmMenu* existingFrmMenu()
{
    frmMenu* host = hostPointer().data();
    return isGone(host) ? nullptr : host;
}
