// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/startup.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QObject>
#include <QSocketNotifier>

#include <fontconfig/fontconfig.h>

#include <csignal>
#include <malloc.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

template <class Work> std::jthread inBackground(Work work)
{
    try {
        return std::jthread(std::move(work));
    } catch (const std::system_error&) {
        return {}; // done where it is first needed, a little later
    }
}

void join(std::jthread& thread)
{
    if (thread.joinable())
        thread.join();
}

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

StartupPrefetch::StartupPrefetch()
{
    // Two heaps: the main thread's, and one that the few others share (the start's two,
    // Qt's for the display and the session bus). A heap of each thread's own would stay
    // resident; one heap for all would make the start's work and its background work
    // wait for each other at nearly every allocation (about 2 ms to the first window).
    mallopt(M_ARENA_MAX, 2);
}

StartupPrefetch::~StartupPrefetch()
{
    finish();
    join(m_fontConfiguration);
}

void StartupPrefetch::readFontConfiguration()
{
    // When the first text is measured, fontconfig reads its whole configuration (tens of
    // files) and Qt lists every installed face: a third of the way to the first window.
    // The first needs no display and is done while Qt connects to one; the second while
    // the rest of the start goes on (the font database is thread-safe).
    m_fontConfiguration = inBackground([] { FcInit(); });
}

void StartupPrefetch::listFonts()
{
    join(m_fontConfiguration);
    m_fontList = inBackground([] { QFontDatabase::families(); });
}

void StartupPrefetch::connectSessionBus()
{
    // The first text of a window wakes Qt's accessibility, which asks the session bus for
    // a screen reader's bus before it goes on. The connection is made while the start
    // goes on.
    m_sessionBus = inBackground([] { QDBusConnection::sessionBus(); });
}

void StartupPrefetch::finish()
{
    join(m_fontList);
    join(m_sessionBus);
}

void onTerminationSignals(QObject& context, std::function<void()> terminated)
{
    // A closed stderr or a display that went away is no reason to die unsaved.
    std::signal(SIGPIPE, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, &context, [terminated = std::move(terminated)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        terminated();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace platform
