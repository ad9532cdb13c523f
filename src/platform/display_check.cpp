// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// Settles which Qt platform to start on, or words the one line that explains why none can be used.
// currentDisplayRequest collects the facts, and planDisplay decides from that request alone,
// without touching the system itself; waylandWarning and openFailedMessage word later messages
// from the same request. Where an option and an environment variable name the same thing, the
// option wins, and an empty value counts as not given. PlatformOpenGuard works apart from this,
// through globals it shares with the message handler it installs.
constexpr char Xcb[] = "xcb";
constexpr char Wayland[] = "wayland";

// "xcb:option=value;offscreen" names xcb first: Qt tries that one before the others.
QByteArray firstPlatformName(const QByteArray& choice)
{
    // Cut at the first semicolon, then at the first colon, then trimmed: " wayland-egl:a=b;xcb"
    // gives "wayland-egl". An empty choice gives an empty name.
    QByteArray first = choice.split(';').value(0);
    if (const qsizetype colon = first.indexOf(':'); colon >= 0)
        first.truncate(colon);
    return first.trimmed();
}

DisplayPlan refuse(const char* message)
{
    return {DisplayPlan::Outcome::Refuse, {}, QByteArray("kelparo: ") + message};
}

constexpr char NoDisplay[] = "needs an X11 display or XWayland; DISPLAY is not set "
                             "(start it from a desktop session, or set DISPLAY, e.g. DISPLAY=:0)";

// The log context carries bare pointers that need not outlive the handler's call, so file and
// function are copied. A null pointer becomes a null QByteArray, which the replay turns back into
// a null pointer.
struct HeldMessage
{
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    const char* category; // the categories' names live for the whole program
    QString text;
};

// One set for the whole process, because a message handler is a plain function without an object.
// Only one guard may live at a time: a nested one would store holdOrFail itself as the handler to
// pass messages on to.
QByteArray g_failureLine;
QList<HeldMessage> g_held;
QtMessageHandler g_passOn = nullptr;

void holdOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt aborts as soon as a handler returns from a fatal message, so the program has to end in
    // here. Messages held until then are dropped.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", g_failureLine.constData());
        // Nothing of ours was made yet that would need an orderly end.
        ::_exit(1);
    }
    g_held.append({type, context.file, context.line, context.function, context.category, text});
}

} // namespace

PlatformOpenGuard::PlatformOpenGuard(QByteArray failureLine)
{
    // Set before the handler goes in, so that a fatal message finds its line ready.
    g_failureLine = std::move(failureLine);
    g_passOn = qInstallMessageHandler(holdOrFail);
}

PlatformOpenGuard::~PlatformOpenGuard()
{
    // The former handler goes back first: what is logged during the replay reaches it directly
    // instead of being held again.
    qInstallMessageHandler(g_passOn);
    const QList<HeldMessage> held = std::exchange(g_held, {});
    for (const HeldMessage& message : held) {
        // constData() of a null QByteArray points to an empty string, so null has to be restored
        // by hand for the handler to see the context as it was.
        const QMessageLogContext context(message.file.isNull() ? nullptr : message.file.constData(), message.line,
                                         message.function.isNull() ? nullptr : message.function.constData(),
                                         message.category);
        if (g_passOn)
            g_passOn(message.type, context, message.text);
    }
}

// An explicit choice comes first, then X11, then Wayland, and refusal last.
DisplayPlan planDisplay(const DisplayRequest& request)
{
    const QByteArray display = request.displayOption.isEmpty() ? request.display : request.displayOption;
    const QByteArray chosen = request.platformOption.isEmpty() ? request.qpaPlatform : request.platformOption;
    if (!chosen.isEmpty()) {
        const QByteArray name = firstPlatformName(chosen);
        // Only tests that a display is named, not that its server answers; openFailedMessage words
        // that later failure. The default plan is Open with no platform, which leaves the user's
        // choice as it is.
        if (name == Xcb)
            return display.isEmpty() ? refuse(NoDisplay) : DisplayPlan{};
        // A prefix test, so that variants such as "wayland-egl" count too.
        if (name.startsWith(Wayland)) {
            if (!request.waylandPlugin)
                return refuse("the Wayland platform was chosen, but Qt's Wayland plugin is not installed "
                              "(install qt6-wayland, or use X11: QT_QPA_PLATFORM=xcb)");
            // libwayland would say so itself, in lines of its own before the toolkit's abort.
            if (!request.waylandSocket)
                return refuse("the Wayland platform was chosen, but no Wayland compositor is reachable (no socket "
                              "WAYLAND_DISPLAY in XDG_RUNTIME_DIR): start it from a desktop session, or use X11");
            return {DisplayPlan::Outcome::OpenOnWayland, {}, {}};
        }
        // offscreen, vnc, eglfs ...: the user knows what they asked for.
        return {};
    }
    if (!display.isEmpty()) {
        // A Wayland session with XWayland: X11 places the windows and keeps them on top,
        // whatever Qt would pick for the session.
        if (!request.waylandDisplay.isEmpty())
            return {DisplayPlan::Outcome::Open, Xcb, {}};
        return {};
    }
    // A name without a socket behind it, say WAYLAND_DISPLAY left over from an ended session,
    // falls through to the general refusal.
    if (!request.waylandDisplay.isEmpty() && request.waylandSocket) {
        if (!request.waylandPlugin)
            return refuse("needs an X11 display or XWayland; this Wayland session has no XWayland (DISPLAY "
                          "is not set): enable XWayland in the compositor, or install qt6-wayland");
        return {DisplayPlan::Outcome::OpenOnWayland, Wayland, {}};
    }
    return refuse(NoDisplay);
}

DisplayRequest currentDisplayRequest(int argc, char** argv)
{
    DisplayRequest request;
    // Qt takes its options with one dash or two, the value in the next argument.
    for (int i = 1; i + 1 < argc; ++i) {
        // The value is skipped along with its option, so it is not read as an option itself. A
        // repeated option keeps its last value, and one that ends the command line without a value
        // is ignored.
        const char* option = argv[i];
        // Stepping over one dash turns "--platform" into "-platform", so one comparison serves
        // both spellings.
        if (std::strncmp(option, "--", 2) == 0)
            ++option;
        if (std::strcmp(option, "-platform") == 0)
            request.platformOption = argv[++i];
        else if (std::strcmp(option, "-display") == 0)
            request.displayOption = argv[++i];
    }
    request.qpaPlatform = qgetenv("QT_QPA_PLATFORM");
    request.display = qgetenv("DISPLAY");
    request.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    // Looked for only where it matters: an X11 start needs no walk through the plugin folders.
    const QByteArray chosen = request.platformOption.isEmpty() ? request.qpaPlatform : request.platformOption;
    // Has to cover each case in which planDisplay reads waylandPlugin or waylandSocket, as both
    // stay false otherwise. With DISPLAY=:0 and nothing chosen the search is skipped, and
    // planDisplay does not look at them.
    const bool mayUseWayland = firstPlatformName(chosen).startsWith(Wayland)
        || (chosen.isEmpty() && request.display.isEmpty() && request.displayOption.isEmpty()
            && !request.waylandDisplay.isEmpty());
    if (mayUseWayland) {
        // Where libwayland looks for the compositor.
        QByteArray socket = request.waylandDisplay.isEmpty() ? QByteArray("wayland-0") : request.waylandDisplay;
        // An absolute name is used as it stands; "wayland-0" with XDG_RUNTIME_DIR=/run/user/1000
        // becomes "/run/user/1000/wayland-0". Without that directory a relative name leads
        // nowhere, and the socket counts as absent.
        if (!socket.startsWith('/')) {
            const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
            socket = runtime.isEmpty() ? QByteArray() : runtime + '/' + socket;
        }
        struct stat status = {};
        request.waylandSocket
            = !socket.isEmpty() && ::stat(socket.constData(), &status) == 0 && S_ISSOCK(status.st_mode);
        for (const QString& folder : QCoreApplication::libraryPaths()) {
            const QStringList plugins = QDir(folder + QStringLiteral("/platforms"))
                                            .entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files);
            // One matching file in one folder is enough; it is found by name, not loaded.
            if (!plugins.isEmpty()) {
                request.waylandPlugin = true;
                break;
            }
        }
    }
    return request;
}

// Meant for a plan of OpenOnWayland. With a display named, planDisplay gives that outcome only if
// the user chose Wayland, so the advice is to choose xcb instead.
QByteArray waylandWarning(const DisplayRequest& request)
{
    const QByteArray cannot = "kelparo: on Wayland the windows cannot be placed where their settings say or kept on "
                              "top of others; ";
    // Chosen although XWayland is there.
    if (!request.display.isEmpty() || !request.displayOption.isEmpty())
        return cannot + "XWayland is running: start kelparo with QT_QPA_PLATFORM=xcb for both";
    return cannot
        + "they need X11 or XWayland: install and enable XWayland (package xwayland) so that "
          "DISPLAY is set, then start kelparo again";
}

QByteArray openFailedMessage(const DisplayRequest& request)
{
    const QByteArray display = request.displayOption.isEmpty() ? request.display : request.displayOption;
    const QByteArray chosen = request.platformOption.isEmpty() ? request.qpaPlatform : request.platformOption;
    // The request does not carry the plan: a Wayland start that planDisplay picked by itself is
    // worded as one only if qpaPlatform names it by now. With nothing chosen the text is about
    // X11.
    const QByteArray name = chosen.isEmpty() ? QByteArray(Xcb) : firstPlatformName(chosen);
    if (name == Xcb)
        return "kelparo: cannot open the X11 display " + display
            + ": the X server does not answer or refuses the connection (is the desktop session still running, "
              "and may this user use it?)";
    if (name.startsWith(Wayland))
        return "kelparo: cannot connect to the Wayland compositor"
            + (request.waylandDisplay.isEmpty() ? QByteArray() : " " + request.waylandDisplay)
            + "; start it from a desktop session, or use X11: set DISPLAY";
    return "kelparo: cannot open the display platform " + name;
}

} // namespace platform
