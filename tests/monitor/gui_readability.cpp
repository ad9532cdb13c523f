// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of which one colour is fixed and the other is the desktop's stay readable whatever
// its palette: measured on the rendered pixels, not on the colours asked for.

#include "monitor_fixture.h"
#include "support/artifacts.h"
#include "support/readability.h"

#include <QApplication>
#include <QImage>
#include <QPalette>

using monitortest::MonitorWindowTest;

namespace {

using testsupport::NamedPalette;
using testsupport::palettes;
using testsupport::renderedContrast;

// Tests here change the application's palette, which the whole process shares, so the fixture
// keeps the one it found and puts it back after each test, failed or not. Each palette gets a
// window of its own, loaded after the palette is set and destroyed before the next one, so no
// window carries colours over from an earlier round.
class Readability : public MonitorWindowTest
{
protected:
    void SetUp() override
    {
        MonitorWindowTest::SetUp();
        m_saved = QApplication::palette();
    }
    void TearDown() override
    {
        MonitorWindowTest::TearDown();
        // Left out, the last palette a test looped over would colour the windows of the tests that
        // run after it.
        QApplication::setPalette(m_saved);
    }

private:
    QPalette m_saved;
};

TEST_F(Readability, FixedBackgroundsKeepTheirTextReadableUnderEveryPalette)
{
    for (const NamedPalette& named : palettes()) {
        SCOPED_TRACE(named.name);
        QApplication::setPalette(named.palette);
        frmMain* w = loadWithSettings();
        w->ScaleSettings_Click(); // the scale boxes show their numbers

        // One row for each control with a fixed background: the two palette roles it paints with
        // and the colour the background must keep. The button uses Button and ButtonText, the text
        // boxes Base and Text.
        const struct
        {
            const char* control;
            QPalette::ColorRole back;
            QPalette::ColorRole fore;
            QColor fixedBack;
        } rows[] = {
            {"Command1", QPalette::Button, QPalette::ButtonText, QColor(255, 192, 192)},
            {"txtDownl_KBps", QPalette::Base, QPalette::Text, QColor(192, 192, 192)},
            {"txtUpload_KBps", QPalette::Base, QPalette::Text, QColor(192, 192, 192)},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.control);
            QWidget& control = MonitorWindowTest::control<QWidget>(*w, row.control);
            const QPalette& p = control.palette();
            // A good ratio alone would not do, since a control could also reach it by giving up
            // its fixed background.
            EXPECT_EQ(p.color(row.back), row.fixedBack) << "the background stays as fixed";
            EXPECT_GE(forms::contrastRatio(p.color(row.fore), p.color(row.back)), forms::ReadableContrast);

            // The palette holds only the colours asked for; a style may paint others, so the
            // contrast is measured again on the control's own pixels.
            const QImage picture = control.grab().toImage();
            // Saved before the check, so a failing run leaves its picture too. Palette names may
            // hold spaces, which become underscores in the file name.
            picture.save(testsupport::artifactPath(
                QStringLiteral("readability_%1_%2.png")
                    .arg(QString::fromLatin1(named.name).replace(u' ', u'_'), QString::fromLatin1(row.control))));
            EXPECT_GE(renderedContrast(picture, 2), forms::ReadableContrast);
        }
        w->Unload();
        flushDeletes();
    }
}

// Every text whose colour or background the desktop gives, in both display modes, with each
// panel open: at least 4.5:1 against what is really behind it.
TEST_F(Readability, TextsOnTheDesktopsColoursReadUnderEveryPalette)
{
    for (const NamedPalette& named : palettes()) {
        SCOPED_TRACE(named.name);
        QApplication::setPalette(named.palette);
        const QString paletteName = QString::fromLatin1(named.name).replace(u' ', u'_');
        // The caller names the text colour to look for in the picture. `what` goes into both the
        // file name and the failure message, so it must be unique within a palette or a later
        // picture overwrites an earlier one.
        const auto expectReadable = [&paletteName](const char* what, const QImage& picture, const QColor& text) {
            picture.save(testsupport::artifactPath(
                QStringLiteral("readability_%1_%2.png").arg(paletteName, QString::fromLatin1(what))));
            EXPECT_GE(testsupport::renderedContrastOf(picture, text), forms::ReadableContrast) << what;
        };
        // Takes the text colour from the label's palette as it is now, so the check follows
        // whatever colour the label ended up with.
        const auto expectLabelReadable = [&expectReadable](const char* what, QWidget& label) {
            expectReadable(what, testsupport::shownAt(label), label.palette().color(QPalette::WindowText));
        };
        frmMain* w = loadWithSettings();
        w->ShowAnalog_Digital(-1);
        for (ctlDigital* bar : {&control<ctlDigital>(*w, "ctlDigUPL"), &control<ctlDigital>(*w, "ctlDigDNL")})
            expectLabelReadable(qPrintable(bar->objectName() + QStringLiteral("_unit")), bar->Label1());

        w->View_more_Click();
        expectLabelReadable("Label18_1", control<QWidget>(*w, "Label18_1"));

        w->ScaleSettings_Click();
        auto& scalePanel = control<QWidget>(*w, "FraScale");
        // Only the top strip, one text line high, is measured, so the rest of the panel stays out
        // of the caption's result. The caption is a fixed yellow, so here it is the background
        // that must suit it.
        expectReadable(
            "FraScale_caption",
            testsupport::shownAt(scalePanel, QRect(0, 0, scalePanel.width(), scalePanel.fontMetrics().height())),
            QColor(255, 255, 0));
        for (const char* name : {"Label2", "Label1", "Label3_0", "Label3_1"})
            expectLabelReadable(name, control<QWidget>(*w, name));

        // The same panels under the speedometers.
        w->ShowAnalog_Digital(0);
        w->ScaleSettings_Click();
        // The prefix keeps this picture apart from the one taken of the same label under the LED
        // bars.
        expectLabelReadable("analog_Label2", control<QWidget>(*w, "Label2"));
        w->View_more_Click();
        expectLabelReadable("analog_Label18_1", control<QWidget>(*w, "Label18_1"));
        w->Unload();
        flushDeletes();
    }
}

TEST(ContrastRatio, FollowsTheUsualLuminanceScale)
{
    const struct
    {
        QColor a;
        QColor b;
        double ratio;
    } rows[] = {
        {QColor(0, 0, 0), QColor(255, 255, 255), 21.0},
        {QColor(255, 255, 255), QColor(0, 0, 0), 21.0},
        {QColor(128, 128, 128), QColor(128, 128, 128), 1.0},
        {QColor(255, 255, 255), QColor(255, 192, 192), 1.55}, // what the close button had under a dark palette
        {QColor(0, 0, 0), QColor(255, 192, 192), 13.55},
        {QColor(118, 118, 118), QColor(255, 255, 255), 4.54}, // the lightest grey that still reads on white
    };
    // The expected ratios are rounded to two decimals, hence the tolerance.
    for (const auto& row : rows)
        EXPECT_NEAR(forms::contrastRatio(row.a, row.b), row.ratio, 0.01) << row.a.name().toStdString();

    // The background comes first, then the wanted text colour. White on this pink reaches only
    // 1.55, so black with 13.55 replaces it.
    EXPECT_EQ(forms::readableTextOn(QColor(255, 192, 192), QColor(255, 255, 255)), QColor(0, 0, 0));
    EXPECT_EQ(forms::readableTextOn(QColor(255, 192, 192), QColor(0, 0, 128)), QColor(0, 0, 128))
        << "a colour that reads well is kept";
    // Black on this blue reaches about 1.8 and white about 11.9, so the replacement is not simply
    // black each time.
    EXPECT_EQ(forms::readableTextOn(QColor(0, 0, 192), QColor(0, 0, 0)), QColor(255, 255, 255));

    const QColor yellow(255, 255, 0);
    EXPECT_EQ(forms::readableBackgroundFor({yellow}, QColor(53, 53, 53)), QColor(53, 53, 53))
        << "a background that serves the text is kept";
    // Yellow on this light grey has a ratio of about 1.07, while on black it has about 19.6.
    EXPECT_EQ(forms::readableBackgroundFor({yellow}, QColor(239, 239, 239)), QColor(0, 0, 0));
    EXPECT_EQ(forms::readableBackgroundFor({QColor(0, 0, 192)}, QColor(53, 53, 53)), QColor(255, 255, 255));
    // On white, the white text has a ratio of 1. On black, the weakest of the three is red with
    // about 5.25, still above 4.5.
    EXPECT_EQ(forms::readableBackgroundFor({yellow, QColor(255, 255, 255), QColor(255, 0, 0)}, QColor(255, 255, 255)),
              QColor(0, 0, 0))
        << "the least readable of the texts decides";
}

} // namespace
