// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Popup menus over a QMenu subclass, with owner-drawn items.
//
// A menu is a list of items (flags, command, text) behind a handle; TrackPopupMenu builds
// the popup from the list each time it opens it. Layout: a leading run of owner-drawn
// items ends at the first item with MF_MENUBARBREAK (or MF_MENUBREAK) and forms a first
// column of its own, as tall as the menu, followed by a dividing bar (for
// MF_MENUBARBREAK); every other item goes, in order, into the one column after it.
// Owner-drawn items anywhere else are refused, and further column breaks are kept as
// flags but start no new column.
//
// Owner-drawn items: before the menu opens, the owner window's current procedure gets
// WM_MEASUREITEM with a MEASUREITEMSTRUCT in lParam (itemHeight filled with the height of
// a text row, itemWidth 0); the item's column is itemWidth plus the check-mark space
// wide. Then it gets WM_DRAWITEM with a DRAWITEMSTRUCT whose hDC is the menu's own
// surface: origin at the top left of the menu's inner area (inside its frame), as large
// as that area, fully transparent; what the handler paints there is laid over the menu
// whenever it paints, and is asked for again when the menu's size changes (an item
// edited while the menu is open).
//
// Texts are ANSI (read as Latin-1) and kept exactly, trailing blanks included; '&' marks
// a mnemonic, as in every menu.

#include "platform/windows.h"

#include <QString>

#include <functional>
#include <vector>

class QImage;
class QMenu;
class QObject;

// Menu item flags
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_USECHECKBITMAPS = 0x0200;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// TrackPopupMenu flags
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// Owner-draw message structures
inline constexpr UINT ODT_MENU = 1;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;

struct MEASUREITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    DWORD itemData = 0;
};
static_assert(sizeof(MEASUREITEMSTRUCT) == 24);

struct DRAWITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = 0; // for a menu: the menu's handle
    HDC hDC = 0;
    RECT rcItem; // in hDC's coordinates
    DWORD itemData = 0;
};
static_assert(sizeof(DRAWITEMSTRUCT) == 48);

// 0 when no menu could be made.
HMENU CreatePopupMenu();
// text is ignored for separators and owner-drawn items (their item data is 0). FALSE for
// an unknown menu, or an owner-drawn item outside the leading column.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text);
// By command (the first item whose command is position) unless flags has MF_BYPOSITION;
// the item gets flags, id and text in place. FALSE when there is no such item.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text);
// The handle is gone at once; a menu that is open stays usable until it closes, and is
// released then.
BOOL DestroyMenu(HMENU menu);

// Opens the menu with its top-left corner at (x, y) in screen pixels (other corners with
// the alignment flags), flipped to the other side of the point and then moved where it
// would leave the screen, and runs a nested event loop (timers keep ticking) until the
// menu closes. With TPM_RETURNCMD it returns the chosen command, or 0 when the menu
// closed without a choice (Escape, a click elsewhere, another window of the program
// shown and activated, EndMenu); without it, the choice is sent to the owner as
// WM_COMMAND and the result is TRUE when a command was chosen. 0 at once for an unknown
// menu or owner, or while another menu is open. reserved and rect are ignored.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// Closes the menu that is open, if any, as if the user had pressed Escape.
BOOL EndMenu();

// The item at position (0-based, separators and owner-drawn items count) in screen
// pixels. While the menu is open or about to open, its real place; otherwise FALSE.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect);

namespace platform {

// The space the menu adds to an owner-drawn item's own width, where a check mark would go.
inline constexpr int OwnerDrawCheckSpace = 13;
// Every text row is this high and every separator this high, whatever the font, so that
// menu geometry is the same on every desktop.
inline constexpr int MenuRowHeight = 17;
inline constexpr int MenuSeparatorHeight = 9;

struct MenuItemInfo
{
    int position = 0;
    UINT id = 0;
    UINT flags = 0;
    QString text;
};

// A menu's items in order; empty for an unknown handle.
std::vector<MenuItemInfo> menuItems(HMENU menu);
bool isMenu(HMENU menu);

// The popup of the menu that is open (for tests and pictures), or nullptr.
QMenu* openMenuWidget();
// Where the popup that is open lies on the screen, in screen pixels (right and bottom
// exclusive); once it has closed, where the last one lay. false before the first popup.
bool lastPopupRect(RECT* rect);
// The surface the owner-drawn items of the open menu painted on, or nullptr.
const QImage* openMenuOwnerDrawSurface();

// While one is set, TrackPopupMenu opens no popup: it asks it for the command (0 for
// none) and returns that as the menu would have. It sees the menu's handle and the point
// the menu was asked to open at. Returns the previous one.
using MenuChoice = std::function<UINT(HMENU menu, QPoint at)>;
MenuChoice setMenuChoice(MenuChoice choice);

// Calls `changed` from the event loop after menus were appended to, modified or destroyed,
// once for a run of such calls, for as long as `context` lives. Nothing is posted while
// no one listens.
void onMenusChanged(QObject* context, std::function<void()> changed);

} // namespace platform
