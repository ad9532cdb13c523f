// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the monitor windows share with the tray shell: the window set, the menu flags and
// texts a window writes, the menu's command numbers and item texts, and the last counter
// readings. The shell's own state adds what only the menu reads; the host owns the one
// object and hands every window it makes this share of it.

#include "platform/win_types.h"

#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

class frmMain;

struct WindowSet
{
    // The per-window tables end at index 20.
    static constexpr int MaxMenuWindows = 20;

    // Command numbers: the sidebar and "About" share 1000; window n's entry k is
    // 3000 + 100 * n + k.
    static constexpr UINT CmdAbout = 1000;
    static constexpr UINT CmdExit = 2000;
    static constexpr UINT CmdWindowBase = 3000;
    static constexpr UINT CmdWindowStep = 100;
    enum Entry : UINT { CaptionEntry = 0, ScaleEntry = 1, DetailsEntry = 2, ModeEntry = 3 };
    static constexpr UINT groupCommand(int n, UINT k)
    {
        return CmdWindowBase + CmdWindowStep * static_cast<UINT>(n) + k;
    }

    // Item texts, passed to the menu calls as they are.
    static constexpr char AboutText[] = "About";
    static constexpr char ExitText[] = "Exit";
    static constexpr char ChangeScaleText[] = "Change Scale";
    static constexpr char ViewMoreText[] = "View More";
    static constexpr char ShowDigitalText[] = "Show Digital";
    // The blank at the end is how the program has always written it.
    static constexpr char ShowDigitalAgainText[] = "Show Digital ";
    static constexpr char ShowAnalogText[] = "Show Analog";
    // A window's group after its close button.
    static constexpr char ClickToViewText[] = "Click To View";
    static constexpr char ModeText[] = "Mode";
    static constexpr int ModeTextLength = 20;

    // The flag words a menu build starts from.
    static constexpr std::array<std::uint32_t, 3> InitialCheckFlags{520, 0, 8};

    // The window set. Slots 1..AdaptorCount; slot 0 is never used. The toolkit owns the
    // windows, so a slot goes empty by itself when its window is deleted.
    std::vector<QPointer<frmMain>> AdaptorWindows = std::vector<QPointer<frmMain>>(1);
    std::int32_t AdaptorCount = 0;
    std::int32_t LoadedWindowCount = 0;
    std::uint8_t ShownWindowCount = 0;

    // The menu state a window writes: its group's entries, its mode's flag and text.
    HMENU TrayMenuHandle = 0;
    std::array<std::uint32_t, 3> MenuCheckFlags = InitialCheckFlags;
    std::array<bool, MaxMenuWindows + 1> DigitalModeFlags{};
    // 20-character texts, filled with blanks.
    std::array<QString, MaxMenuWindows + 1> ModeMenuTexts{};

    // The last counted reading of each interface, by interface index: what the next tick
    // of any window on that interface counts from. It outlives a set of windows, so that a
    // window of the next set goes on where the last one stopped and a reload drops no byte.
    struct CounterReading
    {
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        std::chrono::nanoseconds at{};
    };
    std::map<DWORD, CounterReading> LastReadings;
    // Interfaces come and go with new indexes; the oldest readings beyond these go.
    static constexpr std::size_t MaxReadings = 64;

    // A fresh window set, as a reload starts one: no windows, the counts at 0, the
    // per-window tables empty. The menu stays: the one built from the old set may be open
    // right now, and the next build releases it. The readings stay for the windows of the
    // new set.
    void reset()
    {
        AdaptorWindows.assign(1, QPointer<frmMain>());
        AdaptorCount = 0;
        LoadedWindowCount = 0;
        ShownWindowCount = 0;
        MenuCheckFlags = InitialCheckFlags;
        DigitalModeFlags.fill(false);
        ModeMenuTexts.fill(QString());
    }
};
