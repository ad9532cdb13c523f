// SPDX-License-Identifier: GPL-3.0-or-later
// Texts on the controls whose background colour is fixed stay readable whatever the
// desktop's palette: measured on the rendered pixels, not on the colours asked for.

#include "monitor_fixture.h"
#include "support/artifacts.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPalette>

using monitortest::MonitorWindowTest;

namespace {

// Loads the monitor window under four desktop palettes in turn and checks that three controls with
// a fixed background still show text that stands out from it. The palettes are built here, the
// fixture puts the application's own palette back afterwards, and renderedContrast judges a
// grabbed picture of the control. A palette has to be set before the window is loaded, so that the
// window is made under it. A second test pins contrastRatio, on which those checks rest, and
// readableTextOn to known numbers.
QPalette paletteOf(QColor window, QColor windowText, QColor base, QColor text, QColor button, QColor buttonText)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, buttonText);
    p.setColor(QPalette::HighlightedText, text);
    return p;
}

struct NamedPalette
{
    const char* name;
    QPalette palette;
};

// The dark palettes are the hard cases, because the fixed backgrounds are light: white text taken
// over from "dark" onto (255, 192, 192) has a contrast of 1.55.
std::vector<NamedPalette> palettes()
{
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    return {
        {"light", paletteOf(QColor(239, 239, 239), black, white, black, QColor(239, 239, 239), black)},
        {"dark", paletteOf(QColor(53, 53, 53), white, QColor(42, 42, 42), white, QColor(53, 53, 53), white)},
        {"dark grey text",
         paletteOf(QColor(35, 38, 41), QColor(200, 200, 200), QColor(27, 30, 32), QColor(200, 200, 200),
                   QColor(49, 54, 59), QColor(200, 200, 200))},
        {"high contrast",
         paletteOf(black, QColor(255, 255, 0), black, QColor(255, 255, 0), black, QColor(255, 255, 0))},
    };
}

// Of the inner pixels (the border left out), the commonest is the background; the text
// is the pixel that stands out from it most.
double renderedContrast(const QImage& picture, int border)
{
    QHash<QRgb, int> counts;
    for (int y = border; y < picture.height() - border; ++y)
        for (int x = border; x < picture.width() - border; ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    // 1 is the ratio of a colour with itself. A picture without text, or one too small to have
    // inner pixels, therefore gives the lowest ratio there is.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, forms::contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

class Readability : public MonitorWindowTest
{
protected:
    void SetUp() override
    {
        MonitorWindowTest::SetUp();
        // The palette belongs to the whole application, so one left behind would colour the
        // windows of later tests in the same process.
        m_saved = QApplication::palette();
    }
    void TearDown() override
    {
        MonitorWindowTest::TearDown();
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
            EXPECT_EQ(p.color(row.back), row.fixedBack) << "the background stays as fixed";
            // This judges the colours in the control's palette; the picture below judges what was
            // drawn, which can differ from them.
            EXPECT_GE(forms::contrastRatio(p.color(row.fore), p.color(row.back)), forms::ReadableContrast);

            const QImage picture = control.grab().toImage();
            // Saved before the check, so that the picture is there to look at when the check
            // fails. Blanks in the palette's name become underscores, as in
            // readability_dark_grey_text_Command1.png.
            picture.save(testsupport::artifactPath(
                QStringLiteral("readability_%1_%2.png")
                    .arg(QString::fromLatin1(named.name).replace(u' ', u'_'), QString::fromLatin1(row.control))));
            // Two pixels are left out on each side, as a frame line could stand out from the
            // background more than the text does and be taken for it.
            EXPECT_GE(renderedContrast(picture, 2), forms::ReadableContrast);
        }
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
    // The ratio has no direction, as the first two rows show. For one background the ratios of
    // white and of black multiply to 21, as 1.55 and 13.55 do.
    for (const auto& row : rows)
        EXPECT_NEAR(forms::contrastRatio(row.a, row.b), row.ratio, 0.01) << row.a.name().toStdString();

    // White reaches 1.55 on this background, so black takes its place. The dark blue below is kept
    // although black would stand out more.
    EXPECT_EQ(forms::readableTextOn(QColor(255, 192, 192), QColor(255, 255, 255)), QColor(0, 0, 0));
    EXPECT_EQ(forms::readableTextOn(QColor(255, 192, 192), QColor(0, 0, 128)), QColor(0, 0, 128))
        << "a colour that reads well is kept";
    EXPECT_EQ(forms::readableTextOn(QColor(0, 0, 192), QColor(0, 0, 0)), QColor(255, 255, 255));
}

} // namespace
