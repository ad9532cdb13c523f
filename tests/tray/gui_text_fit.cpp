// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of every form fits its place and stands apart from the others, with the faces
// this machine resolves the forms' font names to. CMake runs the tour a second time with
// DejaVu alone installed, as on a machine without the faces the layout was made for.

#include "support/artifacts.h"
#include "support/form_tour.h"
#include "support/text_fit.h"

#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(TextFit, EveryTextOfEveryFormFitsAndStandsApart)
{
    const QString face = QFontInfo(forms::Font(QStringLiteral("MS Sans Serif"), 8.25)).family();
    const QString tag = qEnvironmentVariableIsSet("FONTCONFIG_FILE") ? QStringLiteral("fonts_") + face : face;
    QStringList found;
    int states = 0;
    QString why;
    ASSERT_TRUE(testsupport::tourForms(
        [&](const QString& state, QWidget& form) {
            ++states;
            for (const QString& line : textfit::problems(form))
                found << state + QStringLiteral(": ") + line;
            QString name = QStringLiteral("text_fit_%1_%2.png").arg(tag, state);
            name.replace(QStringLiteral(", "), QStringLiteral("_")).replace(u' ', u'_');
            form.grab().toImage().save(testsupport::artifactPath(name));
        },
        &why))
        << why.toStdString();
    EXPECT_EQ(states, 7);
    EXPECT_TRUE(found.isEmpty()) << "with " << face.toStdString() << " for \"MS Sans Serif\":\n"
                                 << found.join(u'\n').toStdString();
}

// The check itself, on a form of labels placed to show each fault.
TEST(TextFit, FindsTextsThatAreCutOffOrRunIntoAnother)
{
    const struct
    {
        const char* what;
        int secondLeft;     // twips; the first label sits at 0
        int firstWidth;     // 0: sized to its text
        const char* expect; // the start of the one line expected, "" for none
    } rows[] = {
        {"apart", 2400, 0, ""},
        {"one runs into the next", 600, 0, "overlap: first \"Bytes Received:\""},
        {"wrapped past its label's bottom", 2400, 600, "cut off: first \"Bytes Received:\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto* form = new forms::Form();
        form->setWidth(4500);
        form->setHeight(600);
        auto* first = new forms::Label(form, QStringLiteral("Bytes Received:"));
        first->setObjectName(QStringLiteral("first"));
        forms::Move(*first, 0, 0, row.firstWidth == 0 ? 1500 : row.firstWidth, 195);
        first->setAutoSize(row.firstWidth == 0);
        auto* second = new forms::Label(form, QStringLiteral("743058635"));
        second->setObjectName(QStringLiteral("second"));
        forms::setLeft(*second, row.secondLeft);
        second->setAutoSize(true);
        // Hidden with its container: never shown, never checked.
        auto* panel = new forms::Frame(form);
        forms::Move(*panel, 0, 0, 4500, 600);
        forms::setVisible(*panel, false);
        new forms::Label(panel, QStringLiteral("Hidden under the texts above"));
        form->Show();

        const QStringList found = textfit::problems(*form);
        if (*row.expect == '\0') {
            EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
            EXPECT_TRUE(found.front().startsWith(QLatin1String(row.expect))) << found.front().toStdString();
        }
        form->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
