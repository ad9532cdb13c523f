/*
 * Defines the window set and menu state as globals, plus two replaceable callbacks through which
 * callers ask for a reload or the tray menu. Asking before a callback is set does nothing.
 */
#include "tray/shell_state.h"

namespace modInfoAdaptor {

std::vector<QPointer<frmMain>> AdaptorWindows(1);
std::int32_t AdaptorCount = 0;
std::int32_t LoadedWindowCount = 0;
std::uint8_t ShownWindowCount = 0;

} // namespace modInfoAdaptor

namespace ModSysTrayMenu {

HMENU TrayMenuHandle = 0;
std::array<std::uint32_t, 3> MenuCheckFlags{520, 0, 8};
// The extra element lets a window number up to MaxMenuWindows be the index itself.
std::array<bool, MaxMenuWindows + 1> DigitalModeFlags{};
std::array<QString, MaxMenuWindows + 1> ModeMenuTexts{};

} // namespace ModSysTrayMenu

namespace frmMenuLink {
namespace {

std::function<void()>& request()
{
    // Built at the first call, so a setter run during static initialization still finds it
    // constructed.
    static std::function<void()> value;
    return value;
}

std::function<void()>& menuRequest()
{
    static std::function<void()> value;
    return value;
}

} // namespace

void setReloadRequest(std::function<void()> next)
{
    request() = std::move(next);
}

void ReloadMe()
{
    // Copied: the reload replaces the window that asked, and may set a new request.
    const std::function<void()> current = request();
    if (current)
        current();
}

void setMenuRequest(std::function<void()> next)
{
    menuRequest() = std::move(next);
}

void ShowMenuAtCursor()
{
    // Copied so that a callback that sets a new request does not destroy itself while running.
    const std::function<void()> current = menuRequest();
    if (current)
        current();
}

} // namespace frmMenuLink
