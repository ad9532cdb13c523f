#include "tray/sys_tray_menu.h"

#include "monitor/frm_main.h"
#include "platform/forms.h"
#include "platform/gdi.h"
#include "platform/menus.h"
#include "platform/numbers.h"
#include "tray/frm_about.h"
#include "tray/frm_menu.h"
#include "tray/hook.h"
#include "tray/shell_state.h"

#include <QByteArray>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace ModSysTrayMenu {

POINTAPI PopupPoint;
float SidebarLength = 0;
RECT SidebarRect;

namespace {

constexpr UINT SidebarFlags = MF_OWNERDRAW | MF_DISABLED; // 258
constexpr UINT AboutFlags = MF_MENUBARBREAK; // 32
constexpr int ModeTextLength = 20;

// The strip is a small caption bar 18 pixels high, turned upright.
constexpr int SidebarThickness = 18;
constexpr UINT SidebarCaptionFlags = DC_ACTIVE | DC_SMALLCAP | DC_TEXT | DC_GRADIENT; // 43
// What the sidebar's length takes off per window, for the separators being thinner
// than text rows.
constexpr int SeparatorAllowance = 12;

const QString AboutText = QStringLiteral("About");
const QString ExitText = QStringLiteral("Exit");
const QString ChangeScaleText = QStringLiteral("Change Scale");
const QString ViewMoreText = QStringLiteral("View More");
const QString ShowDigitalText = QStringLiteral("Show Digital");
// The blank at the end is how the program has always written it.
const QString ShowDigitalAgainText = QStringLiteral("Show Digital ");
const QString ShowAnalogText = QStringLiteral("Show Analog");

enum Entry { CaptionEntry = 0, ScaleEntry = 1, DetailsEntry = 2, ModeEntry = 3 };

UINT groupCommand(int n, int k)
{
    return CmdWindowBase + CmdWindowStep * static_cast<UINT>(n) + static_cast<UINT>(k);
}

// Window n of the current set, or nullptr when the set has no such window (a number
// beyond the set, a window that failed to load or has unloaded itself).
frmMain* windowAt(int n)
{
    if (n < 1 || n > ModSysTrayMenu::MaxMenuWindows)
        return nullptr;
    const auto& windows = modInfoAdaptor::AdaptorWindows;
    if (static_cast<std::size_t>(n) >= windows.size())
        return nullptr;
    frmMain* window = windows[static_cast<std::size_t>(n)].data();
    return window && window->isLoaded() ? window : nullptr;
}

void append(HMENU menu, UINT flags, UINT id, const QString& text)
{
    const QByteArray ansi = text.toLatin1();
    AppendMenuA(menu, flags, id, ansi.constData());
}

void modify(UINT id, UINT flags, const QString& text)
{
    const QByteArray ansi = text.toLatin1();
    ModifyMenuA(TrayMenuHandle, id, flags, id, ansi.constData());
}

UINT grayedUnless(std::uint8_t shown)
{
    return shown ? MF_STRING : MF_GRAYED;
}

// Entry k of window n's group, on the window as it is now.
void carryOutWindowCommand(UINT id, int n, int k)
{
    frmMain* w = windowAt(n);
    if (!w)
        return;
    switch (k) {
    case CaptionEntry: {
        w->ShowThisWindow();
        const std::uint8_t s = IsWindowShown(n);
        modify(id, MenuCheckFlags[s + 1u], w->Caption());
        modify(id + ScaleEntry, grayedUnless(s), ChangeScaleText);
        modify(id + DetailsEntry, grayedUnless(s), ViewMoreText);
        modify(id + ModeEntry, grayedUnless(s), ShowDigitalText);
        break;
    }
    case ScaleEntry:
        w->ScaleSettings_Click();
        break;
    case DetailsEntry:
        w->View_more_Click();
        break;
    case ModeEntry: {
        const QString text = ToggleModeText(n);
        modify(id, MF_STRING, text);
        w->ShowAnalog_Digital(DigitalModeFlags[static_cast<std::size_t>(n)] ? -1 : 0);
        break;
    }
    default:
        break;
    }
}

int itemHeight(const frmMenu& host, UINT position)
{
    RECT rect;
    if (!GetMenuItemRect(host.hWnd(), TrayMenuHandle, position, &rect))
        throw std::runtime_error("The menu item has no place on the screen");
    return rect.bottom - rect.top;
}

} // namespace

void BuildTrayMenu()
{
    const HMENU previous = TrayMenuHandle;
    TrayMenuHandle = CreatePopupMenu();
    // A menu that is open right now (a reload from a monitor window's tick) stays
    // usable until it closes and is released then.
    if (previous != 0)
        DestroyMenu(previous);

    const HMENU menu = TrayMenuHandle;
    append(menu, SidebarFlags, CmdAbout, {});
    append(menu, AboutFlags, CmdAbout, AboutText);
    const int groups = std::min(modInfoAdaptor::LoadedWindowCount, ModSysTrayMenu::MaxMenuWindows);
    for (int n = 1; n <= groups; ++n) {
        const frmMain* w = windowAt(n);
        if (!w)
            continue;
        append(menu, MF_SEPARATOR, 0, {});
        append(menu, MenuCheckFlags[IsWindowShown(n) + 1u], groupCommand(n, CaptionEntry), w->Caption());
        append(menu, grayedUnless(IsWindowShown(n)), groupCommand(n, ScaleEntry), ChangeScaleText);
        append(menu, grayedUnless(IsWindowShown(n)), groupCommand(n, DetailsEntry), ViewMoreText);
        append(menu, grayedUnless(IsWindowShown(n)), groupCommand(n, ModeEntry),
               ModeMenuTexts[static_cast<std::size_t>(n)].leftJustified(ModeTextLength, u' ', true));
    }
    append(menu, MF_SEPARATOR, 0, {});
    append(menu, MF_STRING, CmdExit, ExitText);
}

void ShowTrayMenu(frmMenu& frm, MenuOrigin origin)
{
    const QPointer<frmMenu> host(&frm);
    // A menu is open already (the one opened on a monitor window): it takes no second
    // one, and its dismissal is not the tray timer's business.
    if (platform::openMenuWidget() != nullptr)
        return;
    GetCursorPos(&PopupPoint);
    // The dismiss tests assume a menu that opens upward from the tray; one opened on a
    // monitor window closes on a click outside like any popup, and a timer left running
    // by an earlier tray menu must not close it.
    frm.tmrPopup().setEnabled(origin == MenuOrigin::Tray);
    forms::DoEvents();
    if (!host || !host->isLoaded())
        return;

    const UINT c = static_cast<UINT>(
        TrackPopupMenu(TrayMenuHandle, TPM_RETURNCMD, PopupPoint.x, PopupPoint.y, 0, host->hWnd(), nullptr));
    if (!host || !host->isLoaded())
        return;

    if (c == CmdAbout) {
        frmAboutForm().Show();
        host->tmrPopup().setEnabled(false);
    } else if (c == CmdExit) {
        host->tmrPopup().setEnabled(false);
        modHook::UnhookMenuWindow();
        if (frmMenu* hosting = modHook::HostForm.data())
            hosting->Unload();
    } else if (c >= CmdWindowBase) {
        const DecodedCommand d = DecodeCommand(c);
        host->tmrPopup().setEnabled(false);
        carryOutWindowCommand(c, d.n, d.k);
    }
}

DecodedCommand DecodeCommand(UINT c)
{
    const UINT r = c - CmdWindowBase;
    UINT firstDigit = r;
    while (firstDigit >= 10)
        firstDigit /= 10;
    DecodedCommand d;
    d.n = static_cast<int>(firstDigit);
    d.k = static_cast<int>(r) - static_cast<int>(CmdWindowStep) * d.n;
    return d;
}

std::uint8_t IsWindowShown(int n)
{
    const frmMain* w = windowAt(n);
    return w && w->Visible() ? 1 : 0;
}

QString ToggleModeText(int n)
{
    bool& digital = DigitalModeFlags.at(static_cast<std::size_t>(n));
    const QString text = digital ? ShowDigitalAgainText : ShowAnalogText;
    digital = !digital;
    return text;
}

void MeasureSidebarItem(LPARAM lParam)
{
    if (lParam == 0)
        throw std::invalid_argument("No MEASUREITEMSTRUCT");
    auto* address = reinterpret_cast<void*>(lParam);
    MEASUREITEMSTRUCT item;
    RtlMoveMemory(&item, address, sizeof item);
    item.itemWidth = 5;
    RtlMoveMemory(address, &item, sizeof item);
}

void DrawSidebarItem(LPARAM lParam)
{
    if (lParam == 0)
        throw std::invalid_argument("No DRAWITEMSTRUCT");
    DRAWITEMSTRUCT item;
    RtlMoveMemory(&item, reinterpret_cast<const void*>(lParam), sizeof item);
    frmMenu* host = modHook::HostForm.data();
    if (!host)
        throw std::runtime_error("The menu has no host");

    const int S = modInfoAdaptor::ShownWindowCount;
    SidebarLength = 0;
    const int h1 = itemHeight(*host, 1);
    SidebarLength = static_cast<float>(h1 * (4 * S + 2));
    const int h3 = itemHeight(*host, 3);
    SidebarLength = SidebarLength + static_cast<float>(h3 * (S + 1) - SeparatorAllowance * S);

    const auto L = static_cast<int>(forms::RoundHalfEven(SidebarLength, 0));
    RECT R;
    SetRect(&R, 0, 0, L, SidebarThickness);
    // The strip is read one column beyond its end.
    host->ensureSurfaceSize(L + 1, SidebarThickness);
    const HDC strip = host->surfaceDC();
    DrawCaption(host->hWnd(), strip, &R, SidebarCaptionFlags);

    // A quarter turn counter-clockwise: the strip's top edge becomes the sidebar's left
    // edge and its left end, where the text begins, the bottom, so the text reads upward.
    for (int x = 0; static_cast<float>(x) <= SidebarLength; ++x) {
        const auto row = static_cast<int>(forms::RoundHalfEven(SidebarLength - static_cast<float>(x), 0));
        for (int y = 0; y < SidebarThickness; ++y)
            SetPixel(item.hDC, y, row, GetPixel(strip, x, y));
    }
    host->Cls();
    SidebarRect = R;
}

} // namespace ModSysTrayMenu
