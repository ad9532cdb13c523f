#pragma once
// State that the tray shell and the monitor windows share: the window set and the
// menu state. Plain data; the monitor windows include this header and nothing else
// of the shell.

#include "platform/win_types.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class frmMain;

namespace modInfoAdaptor {

// Slots 1..AdaptorCount; slot 0 is never used. The toolkit owns the windows, so a slot
// goes empty by itself when its window is deleted.
extern std::vector<QPointer<frmMain>> AdaptorWindows;
extern std::int32_t AdaptorCount;
extern std::int32_t LoadedWindowCount;
extern std::uint8_t ShownWindowCount;

} // namespace modInfoAdaptor

namespace ModSysTrayMenu {

// The per-window tables end at index 20.
inline constexpr int MaxMenuWindows = 20;

extern HMENU TrayMenuHandle;
extern std::array<std::uint32_t, 3> MenuCheckFlags;
extern std::array<bool, MaxMenuWindows + 1> DigitalModeFlags;
// 20-character texts, filled with blanks.
extern std::array<QString, MaxMenuWindows + 1> ModeMenuTexts;

} // namespace ModSysTrayMenu

namespace frmMenuLink {

// The host points this at its ReloadMe when it loads; a test sets its own.
void setReloadRequest(std::function<void()> request);
// frmMenu.ReloadMe as the monitor windows call it; does nothing when nobody is set.
void ReloadMe();

// The tray menu opened at the cursor from a monitor window, for desktops without a
// notification area; the host sets it, as for the reload.
void setMenuRequest(std::function<void()> request);
void ShowMenuAtCursor();

} // namespace frmMenuLink
