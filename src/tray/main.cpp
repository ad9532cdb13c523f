// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/frm_main.h"
#include "platform/display_check.h"
#include "platform/forms.h"
#include "platform/linux_network_source.h"
#include "platform/menus.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/startup.h"
#include "settings/ini.h"
#include "tray/first_run_notice.h"
#include "tray/frm_about.h"
#include "tray/frm_menu.h"
#include "tray/hook.h"
#include "tray/mod_start.h"
#include "tray/shell_state.h"
#include "tray/single_instance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPixmapCache>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

void saveRunningTotals()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<frmMain*>(widget)) {
            // Counted up to this moment, not to the last tick.
            window->takeLastReading();
            window->Timer1_Timer();
        }
    }
}

// Qt's X11 plugin calls exit() when the connection to the display breaks (the server
// ended, a window was xkill'ed): main's frame never unwinds, the windows are all still
// there, only the display is gone. Their totals are saved on the way out.
bool g_saveTotalsAtExit = false;

void saveRunningTotalsAtExit()
{
    if (g_saveTotalsAtExit) {
        g_saveTotalsAtExit = false;
        saveRunningTotals();
    }
}

// A logout or `kill` ends the program as "Exit" does, so that every window saves its
// state and its running total; otherwise the traffic since the last save is lost.
void exitAsFromTheMenu()
{
    EndMenu();
    // After the menu's own loop has returned, and never in the middle of the host's load
    // (the first-run notice may be open): then a little later.
    QTimer::singleShot(0, [] {
        frmMenu* host = existingFrmMenu();
        if (host && host->state() == forms::Form::State::Loading) {
            // A message box of the load (the first-run notice, "ERROR reading IP Table")
            // waits for someone who has logged out: end now, with what the windows loaded
            // so far hold.
            saveRunningTotals();
            std::fflush(nullptr);
            ::_exit(0);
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

// Options that QGuiApplication and QApplication take themselves; they are removed from the
// command line when the application object is made, which is after we have looked at it.
struct ToolkitOption
{
    const char* name;
    bool takesValue;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"name", true},
    {"visual", true},
    {"style", true},
    {"stylesheet", true},
    {"session", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

// The status after --help or --version: 1, with a word on stderr, where the text did not
// reach stdout (a full disk, a closed stdout), as coreutils do.
int statusOfPrinting()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    const int error = errno;
    std::fprintf(stderr, "kelparo: write error: %s\n", std::strerror(error != 0 ? error : EIO));
    return 1;
}

// Looks at the command line before the toolkit is brought up, so that --help and --version
// need no display and leave the current directory alone. Returns the exit status when the
// program should end here; says whether it was started as the first-run notice alone, and
// keeps the toolkit's options for that notice.
std::optional<int> handleCommandLine(int argc, char** argv, bool& noticeOnly, QStringList& toolkitArguments)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Qt's own options come with one dash ("-platform xcb"), so ours are read the same way.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Shows the download and upload rate of every network adapter with an IPv4 address.\n"
                       "Settings are kept in SettingsNet.INI in the current directory."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    QCommandLineOption notice(QString::fromLatin1(firstRunNotice::Option));
    notice.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(notice);
    for (const ToolkitOption& toolkit : kToolkitOptions) {
        QCommandLineOption option(QString::fromLatin1(toolkit.name));
        if (toolkit.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const QString usage = QStringLiteral("Usage: kelparo [--help] [--version] [Qt options]\n");
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "kelparo: %s\n%s", qPrintable(parser.errorText()), qPrintable(usage));
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kelparo: takes no arguments: %s\n%s",
                     qPrintable(parser.positionalArguments().join(QLatin1Char(' '))), qPrintable(usage));
        return 2;
    }
    if (parser.isSet(help)) {
        // Without an application object the parser cannot know our name.
        std::fputs(qPrintable(parser.helpText().replace(QLatin1String("<executable_name>"), QLatin1String("kelparo"))),
                   stdout);
        std::fputs("\nQt's own options (-platform, -display, -style ...) are taken as well.\n", stdout);
        return statusOfPrinting();
    }
    if (parser.isSet(version)) {
        std::printf("kelparo %s\n", KELPARO_VERSION);
        return statusOfPrinting();
    }
    noticeOnly = parser.isSet(notice);
    // Only the toolkit's options are left once ours are known.
    toolkitArguments = arguments.mid(1);
    toolkitArguments.removeAll(QLatin1String("--") + QLatin1String(firstRunNotice::Option));
    toolkitArguments.removeAll(QLatin1String("-") + QLatin1String(firstRunNotice::Option));
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    platform::StartupPrefetch prefetch;
    QApplication::setApplicationName(QStringLiteral("kelparo"));
    QApplication::setApplicationVersion(QStringLiteral(KELPARO_VERSION));
    bool noticeOnly = false;
    QStringList toolkitArguments;
    if (const std::optional<int> status = handleCommandLine(argc, argv, noticeOnly, toolkitArguments))
        return *status;
    // Without a display, one line that says what to do, instead of the toolkit's abort.
    const platform::DisplayRequest display = platform::currentDisplayRequest(argc, argv);
    const platform::DisplayPlan displayPlan = platform::planDisplay(display);
    if (displayPlan.outcome == platform::DisplayPlan::Outcome::Refuse) {
        std::fprintf(stderr, "%s\n", displayPlan.message.constData());
        return 1;
    }
    if (!displayPlan.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", displayPlan.platform);

    // Wayland compositors match the windows to the menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Kelparo"));
    prefetch.readFontConfiguration();
    // A display named but not there (the server ended, access refused) is found by the
    // toolkit's own connection, without a second one on every start.
    auto openingDisplay = std::make_optional<platform::PlatformOpenGuard>(platform::openFailedMessage(display));
    QApplication app(argc, argv);
    // Qt's font list and the bus are left to their threads only while the application lives.
    const auto prefetchDone = qScopeGuard([&prefetch] { prefetch.finish(); });
    openingDisplay.reset();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        std::fprintf(stderr, "%s\n", platform::waylandWarning(display).constData());
    prefetch.listFonts();
    QApplication::setWindowIcon(QIcon(forms::SharedPicture(QStringLiteral(":/kelparo.png"))));
    // Qt's pixmap cache keeps the key of every pixmap it ever held, and the style keys
    // what it draws by each widget's palette and the icon by its instance: every window
    // a reload makes would add keys (and up to 10 MB of pixmaps) for good. Our windows
    // are small enough to draw afresh.
    QPixmapCache::setCacheLimit(0);
    if (noticeOnly) {
        forms::installWidgetMessageBoxes();
        forms::setApplicationTitle(modStart::InitialAppTitle);
        return firstRunNotice::showHere();
    }
    // One instance per settings file: a second start opens the running one's menu instead.
    SingleInstance instance(modINI::SettingsFilePath());
    if (!instance.claim())
        return 0;
    // What saves cut short by a kill or a power cut left beside the file; only now that
    // no other instance can be saving there.
    RemoveProfileTemporaries(instance.lockedDirectory(), modINI::SettingsFileName);
    prefetch.connectSessionBus();
    QObject::connect(&instance, &SingleInstance::menuRequested, &app, [] {
        if (frmMenu* host = existingFrmMenu())
            host->ShowMenuAtCursor();
    });
    forms::installWidgetMessageBoxes();
    forms::setMsgBoxHandler(firstRunNotice::apartHandler(forms::setMsgBoxHandler({}), std::move(toolkitArguments)));
    // The program has no main window: it ends when its last form is unloaded.
    forms::quitWhenNoFormLoaded();
    platform::onTerminationSignals(app, exitAsFromTheMenu);

    // Made inside the application's life and gone before it, after the windows that read it.
    std::unique_ptr<NetworkSource> source;
    int status = 0;
    try {
        // Before the load: its message boxes run the windows loaded so far. What the save
        // uses (the windows, the file calls) lives until main returns.
        g_saveTotalsAtExit = true;
        // The save on the way out reads the counters a last time. An exit() from the
        // display's plugin leaves main's frame, and so the source, as it stands.
        source = std::make_unique<LinuxNetworkSource>();
        std::atexit(saveRunningTotalsAtExit);
        modStart::Main(*source);
        if (forms::loadedFormCount() > 0)
            status = QApplication::exec();
    } catch (const std::system_error& failure) {
        // The network tables cannot be read at all on this system.
        std::fprintf(stderr, "kelparo: %s\n", failure.what());
        forms::MsgBox(QString::fromLocal8Bit(failure.what()), forms::MsgIcon::Critical);
        status = 1;
    }
    g_saveTotalsAtExit = false;
    forms::deleteAllForms();
    source.reset();
    return status;
}
