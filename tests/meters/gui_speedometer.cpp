// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/speedometer.h"

#include "meters/dial.h"

#include "platform/numbers.h"
#include "support/artifacts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace {

// Checks a needle speedometer control: the needle's geometry, the scale labels, mouse presses, the
// fixed size and the painted picture. A written value is limited to the full scale, turned into an
// angle and then into a needle tip around a fixed pivot, and the tests follow it through those
// stages. Positions are in twips, 15 to a pixel, while grabbed pictures are in pixels. The dial is
// a separate object handed to each control, so it has to outlive them. The painting tests rebuild
// the picture from its parts or repaint pieces of it, and count the pixels that differ.
constexpr double Pi = 3.14159265358979;
constexpr double TipTolerance = 0.01; // twips

double degrees(double radians)
{
    return radians * 180.0 / Pi;
}

// Gives each test its own dial and control under the C locale, as the expected texts use a decimal
// point. The default locale is global to the process, so TearDown puts the earlier one back for
// the tests that follow.
class Speedometer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

    // Must stay above meter: members are built in order of declaration and destroyed in reverse,
    // so the dial exists before the control that refers to it and goes after it.
    meters::Dial dial;
    ctlSpeedometer meter{dial};

private:
    QLocale m_saved;
};

TEST_F(Speedometer, ANewControlReadsItsDesignState)
{
    EXPECT_EQ(meter.MaxValue(), 100);
    EXPECT_EQ(meter.ActiveSpeed_line(), 0);
    EXPECT_EQ(meter.NumericSpeed(), QString());
    EXPECT_EQ(meter.SpeedometerCaption(), QStringLiteral("."));
    EXPECT_EQ(meter.lblSpeed().Caption(), QStringLiteral("0"));
    EXPECT_EQ(meter.lblBits().Caption(), QStringLiteral("Kb/s"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(meter.lbSpeedoVal(i).Caption(), QStringLiteral("0")) << i;
    EXPECT_EQ(meter.NeedleRadius(), 600);
    // The design needle lies level, from x = 300 to the pivot at x = 900, which is the radius of
    // 600. That is angle 0; writing the value 0 turns it to -45 degrees instead.
    EXPECT_FLOAT_EQ(meter.lineSpeed().X1(), 300);
    EXPECT_FLOAT_EQ(meter.lineSpeed().Y1(), 910);
    EXPECT_FLOAT_EQ(meter.lineSpeed().X2(), 900);
    EXPECT_FLOAT_EQ(meter.lineSpeed().Y2(), 910);
    EXPECT_EQ(meter.lineSpeed().BorderWidth(), 2);
    EXPECT_EQ(meter.lineSpeed().BorderColor(), forms::RGB(255, 255, 0));
    EXPECT_EQ(meter.lblSpeed().geometry(), QRect(660 / 15, 1200 / 15, 555 / 15, 255 / 15));
    EXPECT_EQ(meter.lbSpeedoVal(2).geometry().top(), 420 / 15);
    EXPECT_EQ(meter.lblSpeedoCaption().geometry().width(), 975 / 15);
    EXPECT_FALSE(dial.picture().isNull()) << "the dial picture is compiled in";
    // The picture is 2 pixels wider and higher than the control, which holds itself at 121 by 118,
    // so its right and bottom edges are cut off.
    EXPECT_EQ(dial.picture().size(), QSize(123, 120));
    EXPECT_EQ(ctlSpeedometer::dialRect(), QRect(0, 0, 123, 120));
}

// The pictures are read as PNG outright, without the format guessed: each one compiled in
// must still load, and as its PNG decodes.
TEST(SpeedometerDial, CompiledInPicturesLoadAsTheirPngsDecode)
{
    for (const char* name : {":/dial.png", ":/kelparo.png", ":/dial@2x.png"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromLatin1(name);
        EXPECT_EQ(QImageReader::imageFormat(path), "png") << "told by its content";
        QImageReader reader(path);
        const QImage fromPng = reader.read();
        ASSERT_FALSE(fromPng.isNull()) << qPrintable(reader.errorString());
        // The expected image takes the same way through a QPixmap, which may convert the pixel
        // format, so that a difference in format alone does not fail the comparison.
        EXPECT_EQ(forms::LoadPicture(path).toImage(), QPixmap::fromImage(fromPng).toImage());
    }
    EXPECT_TRUE(forms::LoadPicture(QStringLiteral(":/nothing.png")).isNull());
}

// Windows are made afresh at every reload: their speedometers share the one dial they
// are given, and one made after all the others have gone still shows it.
TEST(SpeedometerDial, AllShareOnePictureAndOneMadeAfterTheLastStillHasIt)
{
    // As the program runs: without the pixmap cache, which would share the picture anyway.
    const int savedLimit = QPixmapCache::cacheLimit();
    // The limit applies to the whole process and is put back at the end. The checks in between are
    // EXPECTs, which do not return early on failure, so the restoring line is still reached.
    QPixmapCache::setCacheLimit(0);
    meters::Dial dial;
    QImage face;
    {
        ctlSpeedometer first(dial);
        ctlSpeedometer second(dial);
        face = first.grab().toImage();
        // A cache key stands for one pixmap's contents, and a face made anew would have another.
        // The key is taken after the first grab and compared after the second, so an equal key
        // means that the second control caused no new face.
        const qint64 shared = dial.face(first.size(), first.devicePixelRatioF(), forms::RGB(192, 192, 192)).cacheKey();
        EXPECT_EQ(second.grab().toImage(), face);
        EXPECT_EQ(dial.face(second.size(), second.devicePixelRatioF(), forms::RGB(192, 192, 192)).cacheKey(), shared)
            << "the second paints from the face the first made";
    }
    // Both earlier controls are destroyed by now and only the dial is left, so the picture cannot
    // depend on a control being alive.
    ctlSpeedometer later(dial);
    EXPECT_EQ(later.grab().toImage(), face);
    QPixmapCache::setCacheLimit(savedLimit);
}

TEST_F(Speedometer, TheNeedleTipSitsWhereTheAngleSays)
{
    // The tip is x = 900 - 600 * cos(angle), y = 910 - 600 * sin(angle). At -45 degrees that is
    // 900 - 424.26 = 475.74 and 910 + 424.26 = 1334.26, to the lower left; growing angles turn the
    // needle clockwise over the top.
    const struct
    {
        const char* what;
        int fullScale;
        double value;
        double readBack;
        double angle; // degrees
        double x1;
        double y1;
    } rows[] = {
        {"zero", 100, 0, 0, -45, 475.74, 1334.26},
        {"zero on another scale", 7, 0, 0, -45, 475.74, 1334.26},
        {"a quarter", 100, 25, 25, 11.25, 311.53, 792.95},
        {"a half", 100, 50, 50, 56.25, 566.66, 411.12},
        {"just above a half", 100, 50.5, 50.5, 124.65, 1241.14, 416.42},
        {"three quarters", 100, 75, 75, 168.75, 1488.47, 792.95},
        {"above full scale, limited", 15, 20, 15, 222.75, 1340.59, 1317.28},
    };
    for (const auto& row : rows) {
        meter.setMaxValue(row.fullScale);
        meter.setActiveSpeed_line(row.value);
        EXPECT_DOUBLE_EQ(meter.ActiveSpeed_line(), row.readBack) << row.what;
        // NeedleAngle gives radians. It is asked with the value read back, so the last row checks
        // 15 of 15, not 20 of 15.
        EXPECT_NEAR(degrees(ctlSpeedometer::NeedleAngle(row.readBack, row.fullScale)), row.angle, 1e-9) << row.what;
        EXPECT_NEAR(meter.lineSpeed().X1(), row.x1, TipTolerance) << row.what;
        EXPECT_NEAR(meter.lineSpeed().Y1(), row.y1, TipTolerance) << row.what;
        EXPECT_FLOAT_EQ(meter.lineSpeed().X2(), 900) << "the pivot never moves";
        EXPECT_FLOAT_EQ(meter.lineSpeed().Y2(), 910) << "the pivot never moves";
    }
}

TEST_F(Speedometer, TheAngleJumpsAtOneNinthOneHalfAndThreeQuarters)
{
    // Each piece rises by 180 degrees per full scale and only the offset changes: -45 below one
    // ninth, then -33.75, then +33.75 above one half, then +42.75 above three quarters. So 50 of
    // 100 gives 90 - 33.75 = 56.25, and a hair more gives 90 + 33.75 = 123.75. Below zero the
    // first piece simply goes on: -18 - 45 = -63.
    const struct
    {
        double value;
        double fullScale;
        double angle;
    } rows[] = {
        {9.99, 90, -25.02}, {10, 90, -13.75},         // one ninth belongs to the second piece
        {50, 100, 56.25},   {50.000001, 100, 123.75}, // one half still the second
        {75, 100, 168.75},  {75.000001, 100, 177.75}, // three quarters still the third
        {100, 100, 222.75}, {1e9, 100, 222.75},       // limited to full scale
        {-10, 100, -63},                              // no lower limit
    };
    for (const auto& row : rows)
        EXPECT_NEAR(degrees(ctlSpeedometer::NeedleAngle(row.value, row.fullScale)), row.angle, 0.005)
            << row.value << " of " << row.fullScale;
}

TEST_F(Speedometer, ScaleLabelsShowAQuarterAHalfAndThreeQuartersToOneDecimal)
{
    // Labels are taken from the full scale after it is rounded to a whole number: 12.5 becomes 12
    // and gives 3, 6, 9. The decimal is rounded half to even as well, so on 15 the quarter 3.75
    // reads 3.8 while 11.25 reads 11.2.
    const struct
    {
        double fullScale;
        const char* labels[3];
    } rows[] = {
        {100, {"25", "50", "75"}},  {15, {"3.8", "7.5", "11.2"}}, {10, {"2.5", "5", "7.5"}},
        {1, {"0.2", "0.5", "0.8"}}, {12.5, {"3", "6", "9"}},      {13.5, {"3.5", "7", "10.5"}},
    };
    for (const auto& row : rows) {
        meter.setMaxValue(row.fullScale);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(meter.lbSpeedoVal(i).Caption(), QString::fromLatin1(row.labels[i - 1]))
                << row.fullScale << " label " << i;
    }
    meter.setMaxValue(12.5);
    EXPECT_EQ(meter.MaxValue(), 12) << "half to even";
    meter.setMaxValue(13.5);
    EXPECT_EQ(meter.MaxValue(), 14);
    // 3e9 is more than a signed 32-bit number holds, 2147483647 at most.
    EXPECT_THROW(meter.setMaxValue(3e9), forms::Overflow);
}

TEST_F(Speedometer, LoweringTheFullScaleLeavesTheNeedleUntilTheNextWrite)
{
    meter.setActiveSpeed_line(80);
    const float x1 = meter.lineSpeed().X1();
    const float y1 = meter.lineSpeed().Y1();
    meter.setMaxValue(50);
    EXPECT_DOUBLE_EQ(meter.ActiveSpeed_line(), 80);
    EXPECT_FLOAT_EQ(meter.lineSpeed().X1(), x1);
    EXPECT_FLOAT_EQ(meter.lineSpeed().Y1(), y1);
    // Writing the same 80 again is not skipped as unchanged: it is limited to the new full scale
    // and stored as 50.
    meter.setActiveSpeed_line(80);
    EXPECT_DOUBLE_EQ(meter.ActiveSpeed_line(), 50);
}

TEST_F(Speedometer, AFullScaleOfZeroFailsTheWriteWithTheValueStoredAndTheNeedleUnmoved)
{
    meter.setActiveSpeed_line(25);
    const float x1 = meter.lineSpeed().X1();
    const float y1 = meter.lineSpeed().Y1();
    meter.setMaxValue(0);
    // 5 is above the full scale of 0, so 0 is stored before the division fails. The -3 further
    // down is not above it and is stored as it stands. In both cases the tip of the earlier 25 has
    // to stay.
    EXPECT_THROW(meter.setActiveSpeed_line(5), forms::DivisionByZero);
    EXPECT_DOUBLE_EQ(meter.ActiveSpeed_line(), 0) << "limited to the full scale, then stored";
    EXPECT_THROW(meter.setActiveSpeed_line(-3), forms::DivisionByZero);
    EXPECT_DOUBLE_EQ(meter.ActiveSpeed_line(), -3);
    EXPECT_FLOAT_EQ(meter.lineSpeed().X1(), x1);
    EXPECT_FLOAT_EQ(meter.lineSpeed().Y1(), y1);
}

TEST_F(Speedometer, ReadoutAndCaptionReadBack)
{
    meter.setNumericSpeed(QStringLiteral("12.5"));
    EXPECT_EQ(meter.NumericSpeed(), QStringLiteral("12.5"));
    EXPECT_EQ(meter.lblSpeed().Caption(), QStringLiteral("12.5"));
    meter.setSpeedometerCaption(QStringLiteral("Download"));
    EXPECT_EQ(meter.SpeedometerCaption(), QStringLiteral("Download"));
}

TEST_F(Speedometer, ItsSizeSnapsBackTo1815By1770)
{
    // Too large, too small, and right in one direction only: 1815 by 1770 twips are 121 by 118
    // pixels, and a resize has to end there whichever side was wrong.
    for (const QSize asked : {QSize(500, 500), QSize(1, 1), QSize(121, 200)}) {
        meter.resize(asked);
        EXPECT_EQ(meter.size(), QSize(121, 118));
    }
    forms::setWidth(meter, 3000);
    forms::setHeight(meter, 100);
    EXPECT_EQ(forms::Width(meter), 1815);
    EXPECT_EQ(forms::Height(meter), 1770);
}

TEST_F(Speedometer, APressGoesToTheElementBeneathItInItsOwnTwips)
{
    int raised = 0;
    qint16 button = 0;
    float x = 0;
    float y = 0;
    // The signal passes its arguments by reference, so they are copied out here, while they are
    // still valid, and checked after the event.
    QObject::connect(&meter, &ctlSpeedometer::MouseDown, [&](qint16& b, qint16&, float& px, float& py) {
        ++raised;
        button = b;
        x = px;
        y = py;
    });
    const auto pressAt = [this](QPoint at, Qt::MouseButton pressed) {
        // The event goes straight to the control, so the control has to find the element beneath
        // the point by itself. sendEvent returns only after the event is handled, which lets the
        // results be checked at once.
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), meter.mapToGlobal(QPointF(at)), pressed, pressed,
                         Qt::NoModifier);
        QApplication::sendEvent(&meter, &down);
    };
    // From an element's top left; scale label 1 lies partly beneath the caption.
    const QPoint inside(3, 2);
    const QPoint belowTheCaption(3, 14);
    // Rows marked false are elements that take the press without raising MouseDown. The two rows
    // for scale label 1 use the same label: 14 pixels down it gets the press, 2 pixels down the
    // caption on top of it does.
    const struct
    {
        const char* what;
        QRect element;
        QPoint offset;
        bool raises;
    } rows[] = {
        {"the dial alone", ctlSpeedometer::dialRect(), inside, true},
        {"the unit", meter.lblBits().geometry(), inside, true},
        {"scale label 1", meter.lbSpeedoVal(1).geometry(), belowTheCaption, true},
        {"scale label 1 beneath the caption", meter.lbSpeedoVal(1).geometry(), inside, false},
        {"scale label 2", meter.lbSpeedoVal(2).geometry(), inside, true},
        {"scale label 3", meter.lbSpeedoVal(3).geometry(), inside, true},
        {"the readout", meter.lblSpeed().geometry(), inside, false},
        {"the caption", meter.lblSpeedoCaption().geometry(), inside, false},
    };
    for (const auto& row : rows) {
        for (const Qt::MouseButton pressed : {Qt::LeftButton, Qt::RightButton}) {
            raised = 0;
            // No row expects -1, so a handler that leaves a coordinate unwritten is noticed.
            x = y = -1;
            pressAt(row.element.topLeft() + row.offset, pressed);
            EXPECT_EQ(raised, row.raises ? 1 : 0) << row.what;
            if (!row.raises)
                continue;
            EXPECT_EQ(button, pressed == Qt::LeftButton ? 1 : 2) << row.what;
            // The offset (3, 2) has to arrive as 45 and 30 twips wherever the element lies, and
            // (3, 14) as 45 and 210.
            EXPECT_FLOAT_EQ(x, row.offset.x() * 15.0f) << row.what << ": the element's own coordinates";
            EXPECT_FLOAT_EQ(y, row.offset.y() * 15.0f) << row.what;
        }
    }
    raised = 0;
    pressAt(QPoint(meter.width() - 1, meter.height() - 1), Qt::LeftButton); // the background
    EXPECT_EQ(raised, 1);
    EXPECT_FLOAT_EQ(x, (meter.width() - 1) * 15.0f) << "the control's own coordinates";
}

// The control paints its texts itself: they must give the picture that labels of the same
// place and look give, each painting itself in its place over the grey, the dial and the
// needle.
TEST_F(Speedometer, PaintsItsTextsAsLabelsOfTheSameLookWouldPaintThemselves)
{
    const struct
    {
        int fullScale;
        double value;
        const char* readout;
        const char* caption;
    } rows[] = {
        {100, 0, "0", "Download"},
        {15, 7.8, "7.8", "Upload"},
        {100, 50.5, "123.4", "Download"},
        {2147483647, 1e9, "2147483647.5", "a caption wider than its label"}, // overflowing texts
        {1, 0.5, "", "."},
        {7, 3, "3 ", "a\ttab"},                          // what one laid-out line does not show as it stands
        {100, 75, "\xc3\xa9t\xc3\xa9", "\xc3\x9cpload"}, // beyond ASCII
    };
    for (const auto& row : rows) {
        meter.setMaxValue(row.fullScale);
        meter.setActiveSpeed_line(row.value);
        meter.setNumericSpeed(QString::fromUtf8(row.readout));
        meter.setSpeedometerCaption(QString::fromUtf8(row.caption));
        // Both images are brought to RGB32, so that pixel() compares like with like.
        const QImage shown = meter.grab().toImage().convertToFormat(QImage::Format_RGB32);

        QImage expected(shown.size(), QImage::Format_RGB32);
        expected.fill(forms::RGB(192, 192, 192));
        QPainter painter(&expected);
        painter.drawPixmap(0, 0, dial.picture());
        // Draws a widget at its own position without its children or window background, which
        // keeps the layers painted before visible. render() is not const, hence the cast.
        const auto paint = [&painter](const QWidget& element) {
            const_cast<QWidget&>(element).render(&painter, element.pos(), QRegion(), QWidget::RenderFlags());
        };
        // Order matters from here on: the needle goes over the dial, the labels over the needle,
        // and the caption last because it overlaps scale label 1.
        paint(meter.lineSpeed());
        QWidget container;
        container.setFont(meter.font());
        const auto paintAsLabel = [&](const meters::DialText& text) {
            // The label lives only for this call and is destroyed before its container. It has to
            // be transparent, or its background would cover the dial and the needle.
            forms::Label label(&container, text.Caption());
            label.setGeometry(text.geometry());
            label.setAlignment(text.alignment());
            label.setTransparent(true);
            label.setForeColor(text.color());
            label.setFont(text.font());
            label.setBorder(text.hasBorder());
            paint(label);
        };
        paintAsLabel(meter.lblSpeed());
        paintAsLabel(meter.lblBits());
        for (int i = 1; i <= 3; ++i)
            paintAsLabel(meter.lbSpeedoVal(i));
        paintAsLabel(meter.lblSpeedoCaption());
        // The painter has to be finished before the pixels of the image it paints on are read.
        painter.end();

        int differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                differing += shown.pixel(x, y) != expected.pixel(x, y);
        }
        EXPECT_EQ(differing, 0) << row.readout << " / " << row.caption;
        if (differing != 0) {
            shown.save(testsupport::artifactPath(QStringLiteral("speedometer_painted_by_itself.png")));
            expected.save(testsupport::artifactPath(QStringLiteral("speedometer_painted_by_its_elements.png")));
        }
    }
}

// The control repaints only what changed; what it repaints must match the whole picture
// there to the pixel.
TEST_F(Speedometer, APartialRepaintGivesTheWholePicturesPixels)
{
    meter.setMaxValue(15);
    meter.setActiveSpeed_line(7.8);
    meter.setNumericSpeed(QStringLiteral("7.8"));
    meter.setSpeedometerCaption(QStringLiteral("Download"));
    QImage whole(meter.size(), QImage::Format_RGB32);
    meter.render(&whole);

    const QRect readout = meter.lblSpeed().geometry();
    const QRect needle = meter.lineSpeed().geometry();
    // Regions chosen to cut through elements or take in several at once, where a repaint could
    // drop or redraw too little of a neighbour.
    const QRegion pieces[] = {
        readout,                                                              // touches the unit's top row
        QRegion(readout) + needle,                                            // a readout and a needle move
        QRect(0, meter.lblBits().geometry().y(), meter.width(), 1),           // the unit's top row alone
        QRect(0, meter.lbSpeedoVal(2).geometry().y(), meter.width(), 2),      // the tops of a scale label
        QRect(meter.lblSpeedoCaption().geometry().x(), 0, 1, meter.height()), // a column through several
    };
    for (const QRegion& piece : pieces) {
        QImage part(meter.size(), QImage::Format_RGB32);
        // Magenta marks what was not painted: a pixel the repaint leaves out keeps it and counts
        // as differing from the whole picture.
        part.fill(Qt::magenta);
        // render() moves the top left of the region to the given offset. Passing that same corner
        // keeps each pixel at its own coordinates, so part and whole can be compared one to one.
        meter.render(&part, piece.boundingRect().topLeft(), piece); // in place
        int differing = 0;
        // Goes through the region's own rectangles, not its bounding box: the space between the
        // readout and the needle is not repainted and must not be compared.
        for (const QRect& r : piece) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x)
                    differing += part.pixel(x, y) != whole.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0) << piece.boundingRect().x() << "," << piece.boundingRect().y() << " "
                                << piece.boundingRect().width() << "x" << piece.boundingRect().height();
    }
}

// The limits leave room for edges blended with the dial. The low blue is what tells the needle
// from the grey background, whose red and green of 192 would pass.
bool isNeedleYellow(const QColor& c)
{
    return c.red() > 180 && c.green() > 180 && c.blue() < 110;
}

TEST_F(Speedometer, RendersTheNeedleFromTheHubAtEachValue)
{
    meter.setSpeedometerCaption(QStringLiteral("Download"));
    const struct
    {
        double value;
        const char* file;
    } rows[] = {
        {0, "speedometer_0.png"}, {25, "speedometer_25.png"}, {50, "speedometer_50.png"}, {100, "speedometer_100.png"}};
    QImage sheet(4 * 121, 118, QImage::Format_RGB32);
    QPainter sheetPainter(&sheet);
    int column = 0;
    for (const auto& row : rows) {
        meter.setMaxValue(100);
        meter.setActiveSpeed_line(row.value);
        meter.setNumericSpeed(forms::NumText(row.value));
        const QImage shot = meter.grab().toImage();
        shot.save(testsupport::artifactPath(QString::fromLatin1(row.file)));
        sheetPainter.drawImage(121 * column++, 0, shot);
        // Two thirds of the way from the pivot to the tip lies on the needle.
        const double px = (900 + 2 * (meter.lineSpeed().X1() - 900) / 3.0) / 15.0;
        const double py = (910 + 2 * (meter.lineSpeed().Y1() - 910) / 3.0) / 15.0;
        EXPECT_TRUE(isNeedleYellow(shot.pixelColor(static_cast<int>(px), static_cast<int>(py)))) << row.value;
        // And the opposite side of the pivot does not.
        const double ox = (900 - (meter.lineSpeed().X1() - 900) / 2.0) / 15.0;
        const double oy = (910 - (meter.lineSpeed().Y1() - 910) / 2.0) / 15.0;
        EXPECT_FALSE(isNeedleYellow(shot.pixelColor(static_cast<int>(ox), static_cast<int>(oy)))) << row.value;
    }
    // Ends the painting before the sheet is saved.
    sheetPainter.end();
    sheet.save(testsupport::artifactPath(QStringLiteral("speedometer_sheet.png")));
}

} // namespace
