// SPDX-License-Identifier: GPL-3.0-or-later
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

namespace {

constexpr UINT SidebarFlags = MF_OWNERDRAW | MF_DISABLED; // 258
constexpr UINT AboutFlags = MF_MENUBARBREAK;              // 32

// The strip is a small caption bar 18 pixels high, turned upright.
constexpr int SidebarThickness = 18;
constexpr UINT SidebarCaptionFlags = DC_ACTIVE | DC_SMALLCAP | DC_TEXT | DC_GRADIENT; // 43
// What the sidebar's length takes off per window, for the separators being thinner
// than text rows.
constexpr int SeparatorAllowance = 12;

// Window n of the current set, or nullptr when the set has no such window (a number
// beyond the set, a window that failed to load or has unloaded itself).
frmMain* windowAt(const ShellState& shared, int n)
{
    if (n < 1 || n > ShellState::MaxMenuWindows)
        return nullptr;
    const auto& windows = shared.AdaptorWindows;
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

void modify(const ShellState& shared, UINT id, UINT flags, const QString& text)
{
    const QByteArray ansi = text.toLatin1();
    ModifyMenuA(shared.TrayMenuHandle, id, flags, id, ansi.constData());
}

UINT grayedUnless(std::uint8_t shown)
{
    return shown ? MF_STRING : MF_GRAYED;
}

// Window n's group after its visibility changed, id being its caption entry.
void rewriteGroup(ShellState& shared, UINT id, int n, const frmMain& w)
{
    const std::uint8_t s = IsWindowShown(shared, n);
    modify(shared, id, shared.MenuCheckFlags[s + 1u], w.Caption());
    modify(shared, id + ShellState::ScaleEntry, grayedUnless(s), QLatin1String(ShellState::ChangeScaleText));
    modify(shared, id + ShellState::DetailsEntry, grayedUnless(s), QLatin1String(ShellState::ViewMoreText));
    modify(shared, id + ShellState::ModeEntry, grayedUnless(s), QLatin1String(ShellState::ShowDigitalText));
}

} // namespace

// The window manager minimises and restores windows behind the menu's back: a group whose
// check mark no longer tells whether its window can be seen is rewritten as a toggle
// would leave it.
void MarkWhatCanBeSeen(ShellState& shared)
{
    for (const platform::MenuItemInfo& item : platform::menuItems(shared.TrayMenuHandle)) {
        if (item.id < ShellState::CmdWindowBase || (item.flags & MF_SEPARATOR))
            continue;
        const DecodedCommand d = DecodeCommand(item.id);
        const frmMain* w = windowAt(shared, d.n);
        if (!w || d.k != ShellState::CaptionEntry)
            continue;
        if (bool(item.flags & MF_CHECKED) != bool(IsWindowShown(shared, d.n)))
            rewriteGroup(shared, item.id, d.n, *w);
    }
}

namespace {

// Entry k of window n's group, on the window as it is now.
void carryOutWindowCommand(ShellState& shared, UINT id, int n, int k)
{
    frmMain* w = windowAt(shared, n);
    if (!w)
        return;
    switch (k) {
    case ShellState::CaptionEntry:
        w->ShowThisWindow();
        rewriteGroup(shared, id, n, *w);
        break;
    case ShellState::ScaleEntry:
        w->ScaleSettings_Click();
        break;
    case ShellState::DetailsEntry:
        w->View_more_Click();
        break;
    case ShellState::ModeEntry: {
        const QString text = ToggleModeText(shared, n);
        modify(shared, id, MF_STRING, text);
        w->ShowAnalog_Digital(shared.DigitalModeFlags[static_cast<std::size_t>(n)] ? -1 : 0);
        break;
    }
    default:
        break;
    }
}

int itemHeight(const frmMenu& host, UINT position)
{
    RECT rect;
    if (!GetMenuItemRect(host.hWnd(), host.sharedState().TrayMenuHandle, position, &rect))
        throw std::runtime_error("The menu item has no place on the screen");
    return rect.bottom - rect.top;
}

} // namespace

void BuildTrayMenu(ShellState& shared)
{
    const HMENU previous = shared.TrayMenuHandle;
    shared.TrayMenuHandle = CreatePopupMenu();
    // A menu that is open right now (a reload from a monitor window's tick) stays
    // usable until it closes and is released then.
    if (previous != 0)
        DestroyMenu(previous);

    const HMENU menu = shared.TrayMenuHandle;
    append(menu, SidebarFlags, ShellState::CmdAbout, {});
    append(menu, AboutFlags, ShellState::CmdAbout, QLatin1String(ShellState::AboutText));
    const int groups = std::min(shared.LoadedWindowCount, ShellState::MaxMenuWindows);
    for (int n = 1; n <= groups; ++n) {
        const frmMain* w = windowAt(shared, n);
        if (!w)
            continue;
        append(menu, MF_SEPARATOR, 0, {});
        append(menu, shared.MenuCheckFlags[IsWindowShown(shared, n) + 1u],
               ShellState::groupCommand(n, ShellState::CaptionEntry), w->Caption());
        append(menu, grayedUnless(IsWindowShown(shared, n)), ShellState::groupCommand(n, ShellState::ScaleEntry),
               QLatin1String(ShellState::ChangeScaleText));
        append(menu, grayedUnless(IsWindowShown(shared, n)), ShellState::groupCommand(n, ShellState::DetailsEntry),
               QLatin1String(ShellState::ViewMoreText));
        append(menu, grayedUnless(IsWindowShown(shared, n)), ShellState::groupCommand(n, ShellState::ModeEntry),
               shared.ModeMenuTexts[static_cast<std::size_t>(n)].leftJustified(ShellState::ModeTextLength, u' ', true));
    }
    append(menu, MF_SEPARATOR, 0, {});
    append(menu, MF_STRING, ShellState::CmdExit, QLatin1String(ShellState::ExitText));
}

void ShowTrayMenu(frmMenu& frm, MenuOrigin origin)
{
    const QPointer<frmMenu> host(&frm);
    // A menu is open already (the one opened on a monitor window): it takes no second
    // one, and its dismissal is not the tray timer's business.
    if (platform::openMenuWidget() != nullptr)
        return;
    ShellState& shared = frm.sharedState();
    GetCursorPos(&shared.PopupPoint);
    // The dismiss timer watches the menu opened from the tray; one opened on a monitor
    // window closes on a click outside like any popup, and a timer left running by an
    // earlier tray menu must not close it.
    frm.tmrPopup().setEnabled(origin == MenuOrigin::Tray);
    forms::DoEvents();
    if (!host || !host->isLoaded())
        return;
    MarkWhatCanBeSeen(shared);

    const UINT c = static_cast<UINT>(TrackPopupMenu(shared.TrayMenuHandle, TPM_RETURNCMD, shared.PopupPoint.x,
                                                    shared.PopupPoint.y, 0, host->hWnd(), nullptr));
    if (!host || !host->isLoaded())
        return;
    CarryOutCommand(*host, c);
}

void CarryOutCommand(frmMenu& host, UINT c)
{
    if (c == ShellState::CmdAbout) {
        frmAboutForm().Show();
        host.tmrPopup().setEnabled(false);
    } else if (c == ShellState::CmdExit) {
        host.tmrPopup().setEnabled(false);
        modHook::UnhookMenuWindow();
        if (frmMenu* hosting = modHook::HostForm.data())
            hosting->Unload();
    } else if (c >= ShellState::CmdWindowBase) {
        const DecodedCommand d = DecodeCommand(c);
        host.tmrPopup().setEnabled(false);
        carryOutWindowCommand(host.sharedState(), c, d.n, d.k);
    }
}

DecodedCommand DecodeCommand(UINT c)
{
    const UINT r = c - ShellState::CmdWindowBase;
    UINT firstDigit = r;
    while (firstDigit >= 10)
        firstDigit /= 10;
    DecodedCommand d;
    d.n = static_cast<int>(firstDigit);
    d.k = static_cast<int>(r) - static_cast<int>(ShellState::CmdWindowStep) * d.n;
    return d;
}

std::uint8_t IsWindowShown(const ShellState& shared, int n)
{
    const frmMain* w = windowAt(shared, n);
    return w && w->Visible() ? 1 : 0;
}

QString ToggleModeText(ShellState& shared, int n)
{
    bool& digital = shared.DigitalModeFlags.at(static_cast<std::size_t>(n));
    const QString text = QLatin1String(digital ? ShellState::ShowDigitalAgainText : ShellState::ShowAnalogText);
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

    ShellState& shared = host->sharedState();
    float& SidebarLength = shared.SidebarLength;
    const int S = shared.ShownWindowCount;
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
    shared.SidebarRect = R;
}

} // namespace ModSysTrayMenu
