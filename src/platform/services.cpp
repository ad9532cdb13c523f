// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/services.h"

#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

namespace forms {

void DoEvents()
{
    // Without WaitForMoreEvents this returns at once when nothing is pending.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void installWidgetMessageBoxes()
{
    setMsgBoxHandler([](const QString& title, const QString& text, MsgIcon icon) {
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        // Any other icon value keeps NoIcon, so the box opens without a picture.
        if (icon == MsgIcon::Information)
            shown = QMessageBox::Information;
        else if (icon == MsgIcon::Critical)
            shown = QMessageBox::Critical;
        QMessageBox box(shown, title, text, QMessageBox::Ok);
        // Runs a nested event loop: timers and other handlers can still run before this returns.
        box.exec();
    });
}

QString CurDir()
{
    // On Linux the path comes back unchanged, with forward slashes.
    return QDir::toNativeSeparators(QDir::currentPath());
}

} // namespace forms
