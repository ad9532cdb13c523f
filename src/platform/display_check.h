// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a display can be opened at all, decided before the toolkit tries: without one Qt
// aborts with advice to reinstall, which crash collectors record as a crash.

#include <QByteArray>

namespace platform {

// What the choice is made from: the command line, the environment, and whether Qt's
// Wayland plugin is installed.
struct DisplayRequest
{
    QByteArray platformOption; // the value of -platform, if given
    QByteArray displayOption;  // the value of -display, if given
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM
    QByteArray display;        // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    bool waylandPlugin = false;
    bool waylandSocket = false; // the compositor's socket is there
};

struct DisplayPlan
{
    enum class Outcome {
        Open,          // X11, or a platform the user chose
        OpenOnWayland, // pure Wayland: windows cannot be placed or kept on top
        Refuse,        // nothing to open: say why and end
    };
    Outcome outcome = Outcome::Open;
    // The platform to name in QT_QPA_PLATFORM; empty to leave the choice as it is.
    QByteArray platform;
    // For Refuse, the one line that says what is missing and what to do.
    QByteArray message;
};

DisplayPlan planDisplay(const DisplayRequest& request);

// The request of this process.
DisplayRequest currentDisplayRequest(int argc, char** argv);

// The line printed when the program runs on the Wayland platform.
QByteArray waylandWarning(const DisplayRequest& request);

// The line printed when the chosen platform could not be opened after all (the X server
// does not answer, the compositor refused).
QByteArray openFailedMessage(const DisplayRequest& request);

// While one lives, a failure of the toolkit to open its platform ends the program with the
// given line and status 1 instead of Qt's abort; what the toolkit says meanwhile is held
// back, and passed on when this ends without such a failure.
class PlatformOpenGuard final
{
public:
    explicit PlatformOpenGuard(QByteArray failureLine);
    ~PlatformOpenGuard();
    PlatformOpenGuard(const PlatformOpenGuard&) = delete;
    PlatformOpenGuard& operator=(const PlatformOpenGuard&) = delete;
};

} // namespace platform
