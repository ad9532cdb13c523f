// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/first_run_notice.h"

#include "platform/log.h"
#include "settings/ini.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace firstRunNotice {
namespace {

// A box touches code and data a usual start never does: Qt's dialog and button code,
// HarfBuzz (our windows draw their text unshaped), the style's font and its icons through
// the image plugins. Freed or not, those pages stay resident for the whole run. A process of
// its own gives them back when the notice is answered: after a first start 29.6 MiB resident
// instead of 32.1 (a usual start: 29.3), 4.1 MiB private instead of 5.9.
void showApart(const QStringList& toolkitArguments)
{
    QProcess child;
    // Our own binary, from /proc/self/exe; no shell, nothing from outside but the options
    // this process was started with.
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(QStringList{QLatin1String("--") + QLatin1String(Option)} + toolkitArguments);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const pid_t parent = ::getpid();
    child.setChildProcessModifier([parent] {
        // The notice goes with the program (a SIGTERM while it waits, a crash).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    child.start();
    if (!child.waitForStarted()) {
        qCWarning(lcTray, "the first-run notice could not be shown (%s); the start goes on as if it were answered",
                  qUtf8Printable(child.errorString()));
        return;
    }
    // The signals and the second-start requests are still heard meanwhile.
    if (child.state() != QProcess::NotRunning)
        loop.exec();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        const QString how = child.exitStatus() == QProcess::NormalExit
            ? QStringLiteral("status %1").arg(child.exitCode())
            : QStringLiteral("a crash");
        qCWarning(lcTray, "the first-run notice's process ended without an answer (%s); taken as answered",
                  qUtf8Printable(how));
    }
}

} // namespace

forms::MsgBoxHandler apartHandler(forms::MsgBoxHandler inProcess, QStringList toolkitArguments)
{
    return [inProcess = std::move(inProcess), toolkitArguments = std::move(toolkitArguments)](
               const QString& title, const QString& text, forms::MsgIcon icon) {
        if (text == modINI::FirstRunNoticeText())
            showApart(toolkitArguments);
        else if (inProcess)
            inProcess(title, text, icon);
    };
}

int showHere()
{
    forms::MsgBox(modINI::FirstRunNoticeText(), forms::MsgIcon::Information);
    return 0;
}

} // namespace firstRunNotice
