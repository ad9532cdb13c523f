// SPDX-License-Identifier: GPL-3.0-or-later
// The About box's texts of a fixed colour on the desktop's face colour stay readable
// whatever its palette: measured on the rendered pixels.

#include "support/artifacts.h"
#include "support/readability.h"
#include "tray/frm_about.h"
#include "tray/mod_start.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

TEST(AboutReadability, FixedColoursReadOnTheDesktopsFaceUnderEveryPalette)
{
    const QPalette saved = QApplication::palette();
    // The title is large and bold: 3:1 is what large text needs.
    constexpr double LargeTextContrast = 3.0;
    modStart::AppTitle = modStart::InitialAppTitle;
    for (const testsupport::NamedPalette& named : testsupport::palettes()) {
        SCOPED_TRACE(named.name);
        QApplication::setPalette(named.palette);
        frmAbout& about = frmAboutForm();
        about.Load();
        const struct
        {
            const char* label;
            double needed;
        } rows[] = {
            {"Label2", forms::ReadableContrast}, // "Questions ?" in blue
            {"Label1", forms::ReadableContrast},
            {"Label3", forms::ReadableContrast},
            {"lblVersion", LargeTextContrast},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.label);
            auto* label = about.findChild<QWidget*>(QString::fromLatin1(row.label));
            ASSERT_NE(label, nullptr);
            const QImage picture = testsupport::shownAt(*label);
            picture.save(testsupport::artifactPath(
                QStringLiteral("readability_about_%1_%2.png")
                    .arg(QString::fromLatin1(named.name).replace(u' ', u'_'), QString::fromLatin1(row.label))));
            EXPECT_GE(testsupport::renderedContrastOf(picture, label->palette().color(QPalette::WindowText)),
                      row.needed);
        }
        about.Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QApplication::setPalette(saved);
}

} // namespace
