// SPDX-License-Identifier: GPL-3.0-or-later
// Builds every form in every state with the fonts of the machine it runs on and reports
// each text that is cut off, runs into another or lies under a control:
//
//   e2e_prog_text_fit [folder for a picture of each state]
//
// Offscreen unless QT_QPA_PLATFORM says otherwise. Prints the faces the forms' font names
// resolved to, then one line per fault. Exits 0 when everything fits, 1 when something
// does not, 2 when a form could not be made.

#include "platform/forms.h"
#include "support/form_tour.h"
#include "support/text_fit.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString pictures = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!pictures.isEmpty())
        QDir().mkpath(pictures);

    for (const char* face : {"MS Sans Serif", "MS Serif", "Times New Roman", "Arial", "Comic Sans MS"}) {
        const QFont font = forms::Font(QString::fromLatin1(face), 8.25);
        std::printf("face: %s -> %s\n", face, qPrintable(QFontInfo(font).family()));
    }

    int faults = 0;
    int states = 0;
    QString why;
    const bool whole = testsupport::tourForms(
        [&](const QString& state, QWidget& form) {
            ++states;
            const QStringList found = textfit::problems(form);
            for (const QString& line : found)
                std::printf("%s: %s\n", qPrintable(state), qPrintable(line));
            faults += static_cast<int>(found.size());
            if (!pictures.isEmpty()) {
                QString name = state;
                name.replace(QStringLiteral(", "), QStringLiteral("_")).replace(u' ', u'_');
                form.grab().toImage().save(pictures + u'/' + name + QStringLiteral(".png"));
            }
        },
        &why);
    forms::deleteAllForms();
    if (!whole) {
        std::printf("could not make every form: %s\n", qPrintable(why));
        return 2;
    }
    std::printf("%d states, %d texts that do not fit\n", states, faults);
    return faults == 0 ? 0 : 1;
}
