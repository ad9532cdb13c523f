#include "platform/forms.h"
#include "platform/menus.h"
#include "platform/msgbox.h"
#include "tray/frm_about.h"
#include "tray/frm_menu.h"
#include "tray/hook.h"
#include "tray/mod_start.h"

#include <QApplication>
#include <QIcon>
#include <QPixmapCache>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

// A logout or `kill` ends the program as "Exit" does, so that every window saves its
// state and its running total; otherwise the traffic since the last save is lost.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

void exitAsFromTheMenu()
{
    EndMenu();
    // After the menu's own loop has returned, and never in the middle of the host's load
    // (the first-run notice may be open): then a little later.
    QTimer::singleShot(0, [] {
        frmMenu* host = existingFrmMenu();
        if (host && host->state() == forms::Form::State::Loading) {
            QTimer::singleShot(100, [] { exitAsFromTheMenu(); });
            return;
        }
        if (host && host->isLoaded()) {
            host->tmrPopup().setEnabled(false);
            modHook::UnhookMenuWindow();
            host->Unload();
        }
        if (frmAbout* about = existingFrmAbout(); about && about->isLoaded())
            about->Unload();
    });
}

void exitOnTerminationSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        exitAsFromTheMenu();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelparo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kelparo.png")));
    // Qt's pixmap cache keeps the key of every pixmap it ever held, and the style keys
    // what it draws by each widget's palette and the icon by its instance: every window
    // a reload makes would add keys (and up to 10 MB of pixmaps) for good. Our windows
    // are small enough to draw afresh.
    QPixmapCache::setCacheLimit(0);
    forms::installWidgetMessageBoxes();
    // The program has no main window: it ends when its last form is unloaded.
    forms::quitWhenNoFormLoaded();
    exitOnTerminationSignals(app);

    int status = 0;
    try {
        modStart::Main();
        if (forms::loadedFormCount() > 0)
            status = QApplication::exec();
    } catch (const std::system_error& failure) {
        // The network tables cannot be read at all on this system.
        std::fprintf(stderr, "kelparo: %s\n", failure.what());
        forms::MsgBox(QString::fromLocal8Bit(failure.what()), forms::MsgIcon::Critical);
        status = 1;
    }
    forms::deleteAllForms();
    return status;
}
