// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program does at its start that belongs to no window: the heaps, the work the
// first window waits for done on threads while the start goes on, and the signals that
// end the program.

#include <functional>
#include <thread>

class QObject;

namespace platform {

// Work of the start that the first window waits for but that needs nothing of it, each on
// a thread of its own; where no thread can be started it is done where first needed.
class StartupPrefetch final
{
public:
    // The first thing in main: before any thread and any large allocation.
    StartupPrefetch();
    // Waits for whatever is still under way.
    ~StartupPrefetch();
    StartupPrefetch(const StartupPrefetch&) = delete;
    StartupPrefetch& operator=(const StartupPrefetch&) = delete;

    // Before the application object: fontconfig's configuration, read while Qt connects
    // to the display.
    void readFontConfiguration();
    // Once the application object is made: Qt's list of installed faces. Waits for the
    // configuration first.
    void listFonts();
    // Once the start is sure to go on: the session bus connection.
    void connectSessionBus();
    // Waits for the work that needs the application object; before that object goes.
    void finish();

private:
    std::jthread m_fontConfiguration;
    std::jthread m_fontList;
    std::jthread m_sessionBus;
};

// A logout or `kill` (SIGTERM, SIGINT, SIGHUP) calls `terminated` from the event loop,
// for as long as context lives; a broken pipe is ignored.
void onTerminationSignals(QObject& context, std::function<void()> terminated);

} // namespace platform
