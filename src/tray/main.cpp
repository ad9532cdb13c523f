#include "platform/forms.h"
#include "platform/msgbox.h"
#include "tray/mod_start.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <system_error>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelparo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kelparo.png")));
    forms::installWidgetMessageBoxes();
    // The program has no main window: it ends when its last form is unloaded.
    forms::quitWhenNoFormLoaded();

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
