// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/digital.h"

#include "platform/numbers.h"
#include "support/artifacts.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace {

// Checks an LED bar control with Google Test: how many LEDs light for a value and a full scale,
// what survives a write that fails, and whether the drawn pixels agree with the state. Tests write
// the full scale before the value, because a value is limited and scaled by the full scale in
// force when it is written. The helpers read the result both from the elements' properties and
// from a grabbed picture. Further tests compare a bar shown late with one shown from the start,
// and the bar's text box with a plain one.
const QColor Black = forms::RGB(0, 0, 0);
const QColor Green = forms::RGB(0, 255, 0);
const QColor Yellow = forms::RGB(255, 255, 0);
const QColor Red = forms::RGB(255, 0, 0);

// The colour of LED i (1..10) as rendered: the middle of its own part of the bar.
QColor renderedLed(const QImage& shot, int i)
{
    // LEDs sit 8 pixels apart, so LED 1 is sampled at x = 4 and LED 10 at x = 76. LED 0 must not
    // be asked for: it would give x = -4, outside the picture.
    return shot.pixelColor(8 * (i - 1) + 4, 8);
}

// LEDs 1..lit in their colours, the rest black, on the state and on the pixels.
void expectLit(ctlDigital& meter, int lit, const std::string& what)
{
    // Count, properties and pixels are checked separately, since one can be right while another is
    // stale. A failed EXPECT does not stop the function, so a single run lists the wrong LEDs
    // together.
    EXPECT_EQ(meter.LitCount(), lit) << what;
    for (int i = 1; i <= ctlDigital::LedCount; ++i) {
        const QColor want = i <= lit ? ctlDigital::ledColor(i) : Black;
        EXPECT_EQ(meter.picLED(i).BackColor(), want) << what << ", LED " << i;
    }
    // Drawn once the elements are there: a bar never shown has none.
    const QImage shot = meter.grab().toImage();
    for (int i = 1; i <= ctlDigital::LedCount; ++i) {
        const QColor want = i <= lit ? ctlDigital::ledColor(i) : Black;
        EXPECT_EQ(renderedLed(shot, i), want) << what << ", LED " << i << " as drawn";
    }
}

// What a bar shows, the hidden LED 0 included.
struct Shown
{
    int lit = 0;
    std::vector<QColor> leds;
    QString text;
    QString unit;
    QImage picture;
};

Shown shownBy(ctlDigital& meter)
{
    Shown shown;
    shown.lit = meter.LitCount();
    // Starts at 0, unlike expectLit, so leds[i] belongs to LED i and two bars compare equal only
    // if their hidden LED agrees too.
    for (int i = 0; i <= ctlDigital::LedCount; ++i)
        shown.leds.push_back(meter.picLED(i).BackColor());
    shown.text = meter.txtSpeedval().text();
    shown.unit = meter.Label1().Caption();
    shown.picture = meter.grab().toImage();
    return shown;
}

TEST(LedBar, ColoursByPositionAndTheDesignState)
{
    ctlDigital meter;
    EXPECT_EQ(meter.MaxVal(), 0);
    EXPECT_EQ(meter.CurrentValue(), 0);
    EXPECT_EQ(meter.LitCount(), 0);
    EXPECT_EQ(meter.txtSpeedval().text(), QStringLiteral("0"));
    EXPECT_EQ(meter.Label1().Caption(), QStringLiteral("Kb/s"));
    // At 15 twips to the pixel, 1080 is x = 72, which is 8 * (10 - 1): the left edge of the part
    // renderedLed samples at 76.
    EXPECT_EQ(forms::Left(meter.picLED(10)), 1080);
    EXPECT_EQ(forms::Top(meter.picLED(0)), 420);
    const QImage shot = meter.grab().toImage();
    // Until a value is written, LED 1 has a system colour and not the fixed black of the others.
    // That is why the loop below starts at 2 and expectLit is not used here.
    EXPECT_EQ(renderedLed(shot, 1), forms::systemColor(forms::SystemColor::ButtonText));
    for (int i = 2; i <= 10; ++i)
        EXPECT_EQ(renderedLed(shot, i), Black) << i;
    EXPECT_EQ(shot.pixelColor(88, 2), forms::RGB(128, 0, 0)) << "the text box's maroon";
    const QColor expected[] = {Green, Green, Green, Green, Green, Yellow, Yellow, Yellow, Red, Red};
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(ctlDigital::ledColor(i), expected[i - 1]) << i;
}

TEST(LedBar, LightsTheLedsThatTheValueRoundsTo)
{
    // The lit count is value * 10 / full scale, with halves going to the even number: 1 of 20 is
    // 0.5 and lights none, 7 of 20 is 3.5 and lights 4. The value itself is rounded to a whole
    // number the same way first, so 2.5 reads back as 2.
    const struct
    {
        const char* what;
        int fullScale;
        std::vector<double> values; // written in turn; the last one is checked
        double readBack;
        int lit;
    } rows[] = {
        {"15: 3 is 2 steps", 15, {3}, 3, 2},
        {"15: 6 is 4 green", 15, {6}, 6, 4},
        {"15: 7 is 4.67 steps", 15, {7}, 7, 5},
        {"15: 9 adds a yellow", 15, {9}, 9, 6},
        {"15: full scale, all ten", 15, {15}, 15, 10},
        {"20: 0.5 step rounds to none", 20, {1}, 1, 0},
        {"20: 2.5 steps round to 2", 20, {5}, 5, 2},
        {"20: 3.5 steps round to 4", 20, {7}, 7, 4},
        {"10: 2.5 is stored as 2", 10, {2.5}, 2, 2},
        {"10: 3.5 is stored as 4", 10, {3.5}, 4, 4},
        {"above full scale reads as full scale", 15, {40}, 15, 10},
        {"from 8 down to 3", 10, {8, 3}, 3, 3},
        {"from 10 down to 9", 10, {10, 9}, 9, 9},
        {"from 3 up to 7", 10, {3, 7}, 7, 7},
        {"from 10 down to none", 10, {10, 0}, 0, 0},
        {"a small negative value rounds to none", 20, {4, -1}, -1, 0},
    };
    for (const auto& row : rows) {
        // A new bar for each row, so LEDs lit by one row cannot hide a fault in the next. Only the
        // writes within a row build on each other.
        ctlDigital meter;
        meter.setMaxVal(row.fullScale);
        for (const double v : row.values)
            meter.setCurrentValue(v);
        EXPECT_DOUBLE_EQ(meter.CurrentValue(), row.readBack) << row.what;
        expectLit(meter, row.lit, row.what);
    }
}

TEST(LedBar, GoingOutEntirelyDarkensTheHiddenLedZeroToo)
{
    ctlDigital meter;
    meter.setMaxVal(10);
    meter.setCurrentValue(5);
    EXPECT_NE(meter.picLED(0).BackColor(), Black) << "untouched while any LED stays lit";
    // Going from 5 to 1 darkens LEDs 2 to 5 and still leaves LED 0 alone; it takes a count of 0 to
    // reach it.
    meter.setCurrentValue(1);
    EXPECT_NE(meter.picLED(0).BackColor(), Black);
    meter.setCurrentValue(0);
    EXPECT_EQ(meter.picLED(0).BackColor(), Black);
    expectLit(meter, 0, "all out");
}

TEST(LedBar, AFullScaleOfZeroOrANegativeCountFailsWithTheStateKept)
{
    ctlDigital meter;
    // The full scale is still 0. As -5 is not above it, the value is stored unlimited, and the
    // division then throws before any LED changes.
    EXPECT_THROW(meter.setCurrentValue(-5), forms::DivisionByZero) << "nothing written to MaxVal yet";
    EXPECT_DOUBLE_EQ(meter.CurrentValue(), -5) << "the value is stored before the failure";
    EXPECT_EQ(meter.LitCount(), 0);

    meter.setMaxVal(10);
    meter.setCurrentValue(3);
    // -6 of 10 asks for -6 LEDs, which is refused. The -1 of 20 in the rounding test passes
    // because -0.5 rounds to 0.
    EXPECT_THROW(meter.setCurrentValue(-6), forms::Overflow);
    EXPECT_DOUBLE_EQ(meter.CurrentValue(), -6);
    expectLit(meter, 3, "after the overflow");

    meter.setMaxVal(0);
    EXPECT_THROW(meter.setCurrentValue(4), forms::DivisionByZero);
    EXPECT_DOUBLE_EQ(meter.CurrentValue(), 0) << "limited to the full scale of 0";
    expectLit(meter, 3, "after the division by zero");

    // A negative full scale asks for more LEDs than there are: refused, nothing touched.
    meter.setMaxVal(-10);
    // -30 is below the full scale of -10, so it is not limited, and -30 * 10 / -10 asks for 30
    // LEDs.
    EXPECT_THROW(meter.setCurrentValue(-30), forms::Overflow);
    expectLit(meter, 3, "after a count beyond the bar");
    // The conversion to a whole number has to fail before the limit applies: limited first, 3e10
    // would become -10, and -10 of -10 is a valid count of 10.
    EXPECT_THROW(meter.setCurrentValue(3e10), forms::Overflow) << "beyond 32 bits";
}

TEST(LedBar, ABarShownLateShowsWhatABarShownFromTheStartShows)
{
    enum class Fails { No, DivisionByZero, Overflow };
    struct Step
    {
        int fullScale;
        double value;
        const char* text; // written after the value, unless it fails
        Fails fails = Fails::No;
    };
    const struct
    {
        const char* what;
        std::vector<Step> steps;
        // LEDs lit after the last step. In the final row 9 of 20 is 4.5 steps, which rounds to the
        // even 4.
        int lit;
    } rows[] = {
        {"nothing written", {}, 0},
        {"lights seven", {{10, 7, "7"}}, 7},
        {"a lower value darkens", {{10, 8, "8"}, {10, 3, "3.1"}}, 3},
        {"all out, LED 0 too", {{10, 8, "8"}, {10, 3, "3"}, {10, 0, "0"}}, 0},
        {"failures keep the LEDs",
         {{10, 6, "6"}, {0, 4, "4", Fails::DivisionByZero}, {-10, -30, "-30", Fails::Overflow}},
         6},
        {"a failure first", {{0, 5, "5", Fails::DivisionByZero}, {20, 9, "9"}}, 4},
    };
    // Plays the same steps on either bar. A failing step writes no text, so the row with two
    // failures ends with the "6" of its first step still in the box.
    const auto run = [](ctlDigital& meter, const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            meter.setMaxVal(step.fullScale);
            if (step.fails == Fails::DivisionByZero) {
                EXPECT_THROW(meter.setCurrentValue(step.value), forms::DivisionByZero);
            } else if (step.fails == Fails::Overflow) {
                EXPECT_THROW(meter.setCurrentValue(step.value), forms::Overflow);
            } else {
                meter.setCurrentValue(step.value);
                meter.setTxtSpeed(QString::fromLatin1(step.text));
            }
        }
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The host is declared before its bar so that the bar is destroyed first. A Qt parent
        // deletes the children it still has, and a bar on the stack must not be deleted that way.
        QWidget hostThroughout;
        ctlDigital throughout(&hostThroughout);
        throughout.setVisible(true);
        run(throughout, row.steps);

        QWidget hostLate;
        ctlDigital late(&hostLate);
        int built = 0;
        // Connected before the steps run, so that elements built too early would be counted as
        // well.
        QObject::connect(&late, &ctlDigital::elementsBuilt, [&built] { ++built; });
        run(late, row.steps);
        // These two checks must come before txtSpeedval() or shownBy: other tests use such
        // accessors on a bar that was never shown and do get elements from them.
        EXPECT_FALSE(late.hasElements());
        EXPECT_TRUE(late.findChildren<QWidget*>().empty()) << "no text box, no LED before it is shown";
        late.setVisible(true);
        EXPECT_EQ(built, 1);
        ASSERT_TRUE(late.hasElements());
        EXPECT_TRUE(late.txtSpeedval().isVisibleTo(&late)) << "shown with the bar";
        late.setVisible(false);
        late.setVisible(true);
        EXPECT_EQ(built, 1) << "made once";

        const Shown a = shownBy(throughout);
        const Shown b = shownBy(late);
        EXPECT_EQ(b.lit, row.lit);
        EXPECT_EQ(a.lit, b.lit);
        EXPECT_EQ(a.leds, b.leds);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.unit, b.unit);
        EXPECT_TRUE(a.picture == b.picture) << "drawn the same";
    }
}

// The rate's box draws its panel from a copy made beforehand: it must give the pixels the
// application's style gives a text box of the same place and look.
TEST(LedBar, TheRatesBoxLooksAsTheApplicationsStyleDrawsATextBox)
{
    QWidget host;
    ctlDigital meter(&host);
    meter.setVisible(true);
    forms::TextBox& box = meter.txtSpeedval();
    QWidget plainHost;
    // The plain box takes its font from its parent, so the parent needs the meter's font for the
    // texts to match to the pixel.
    plainHost.setFont(meter.font());
    forms::TextBox plain(&plainHost);
    plain.setGeometry(box.geometry());
    plain.setAlignment(forms::Alignment::Center);
    plain.setForeColor(Yellow);
    plain.setBackColor(forms::RGB(128, 0, 0));
    for (const char* text : {"0", "123.4", "4881.7", "", "2147483647.5"}) {
        meter.setTxtSpeed(QString::fromLatin1(text));
        plain.setText(QString::fromLatin1(text));
        // Each text is drawn enabled and disabled, as a style can draw the two differently. Both
        // boxes are switched together before either is grabbed.
        for (const bool enabled : {true, false}) {
            box.setEnabled(enabled);
            plain.setEnabled(enabled);
            const QImage drawn = box.grab().toImage();
            const QImage expected = plain.grab().toImage();
            EXPECT_TRUE(drawn == expected) << text << (enabled ? "" : ", disabled");
            if (drawn != expected) {
                drawn.save(testsupport::artifactPath(QStringLiteral("led_box_drawn.png")));
                expected.save(testsupport::artifactPath(QStringLiteral("led_box_expected.png")));
            }
        }
    }
    EXPECT_EQ(box.edit().style(), box.style()) << "the edit, once made, draws in the box's style";
}

TEST(LedBar, MaxValAloneChangesNoLedAndTxtSpeedOnlyWrites)
{
    ctlDigital meter;
    meter.setMaxVal(10);
    meter.setCurrentValue(5);
    // The 5 lit LEDs would be 0.5 steps on the new scale, yet they stay until a value is written;
    // then 10 of 100 lights one.
    meter.setMaxVal(100);
    expectLit(meter, 5, "after MaxVal");
    meter.setCurrentValue(10);
    expectLit(meter, 1, "the next value uses the new full scale");
    meter.setMaxVal(12.5);
    EXPECT_EQ(meter.MaxVal(), 12);

    meter.setTxtSpeed(QStringLiteral("12.5"));
    EXPECT_EQ(meter.txtSpeedval().text(), QStringLiteral("12.5"));
    // The written text reaches the box but cannot be read back here: the getter still gives an
    // empty string.
    EXPECT_EQ(meter.txtSpeed(), QString());
}

TEST(LedBar, RendersTheBarAtZeroThreeSevenAndTenLeds)
{
    // Shown in its container, as a window on LED bars shows it.
    QWidget host;
    ctlDigital meter(&host);
    meter.setVisible(true);
    meter.resize(143, 21);
    meter.setMaxVal(10);
    // One strip of 21 pixels for each of the four values, stacked from the top: row 2, the value
    // 7, starts at y = 42.
    QImage sheet(143, 4 * 21, QImage::Format_RGB32);
    int row = 0;
    for (const int value : {0, 3, 7, 10}) {
        meter.setCurrentValue(value);
        meter.setTxtSpeed(forms::NumText(value));
        const QImage shot = meter.grab().toImage();
        shot.save(testsupport::artifactPath(QStringLiteral("leds_%1.png").arg(value)));
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 143; ++x)
                sheet.setPixelColor(x, row * 21 + y, shot.pixelColor(x, y));
        ++row;
    }
    sheet.save(testsupport::artifactPath(QStringLiteral("leds_sheet.png")));
    expectLit(meter, 10, "full");
}

} // namespace
