// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi.h"
#include "platform/windows.h"
#include "support/artifacts.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Pixels go in and out through the context's handle and are then read from the QImage itself, so
// the two views must agree on both position and colour.
TEST(Pixels, ReadBackWhatWasSetAndRefuseEverythingOutside)
{
    QImage image(10, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::DeviceContext dc(&image);
    const COLORREF navy = platform::makeColorRef(0, 0, 128);
    // A COLORREF holds red in its lowest byte and blue in its third, so blue 128 (0x80) gives
    // 0x00800000.
    EXPECT_EQ(navy, 0x00800000u);
    EXPECT_EQ(GetRValue(0x00332211), 0x11);
    EXPECT_EQ(GetGValue(0x00332211), 0x22);
    EXPECT_EQ(GetBValue(0x00332211), 0x33);

    struct Case
    {
        int x;
        int y;
        bool inside;
    };
    // The points sit on both sides of each edge: in a 10 by 4 image (9, 3) is the last valid
    // pixel, and x = 10 or y = 4 is the first beyond it.
    const Case cases[] = {{0, 0, true}, {9, 3, true}, {10, 0, false}, {0, 4, false}, {-1, 0, false}, {0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(SetPixel(dc.hdc(), c.x, c.y, navy), c.inside ? navy : CLR_INVALID);
        EXPECT_EQ(GetPixel(dc.hdc(), c.x, c.y), c.inside ? navy : CLR_INVALID);
    }
    // QColor takes red first, so this read through Qt would expose swapped red and blue that
    // SetPixel and GetPixel could hide between them.
    EXPECT_EQ(image.pixelColor(9, 3), QColor(0, 0, 128));
    EXPECT_EQ(GetPixel(dc.hdc(), 5, 1), platform::makeColorRef(255, 255, 255));

    // The context follows the image when its owner reassigns it, as a growing surface does.
    image = QImage(20, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    // (15, 15) lies outside the first 10 by 4 image, so a stale size would give CLR_INVALID here
    // instead of black.
    EXPECT_EQ(GetPixel(dc.hdc(), 15, 15), 0u);
}

// The handle is a plain value that outlives the inner block. The image is still alive afterwards,
// so the refusals come from the context having ended.
TEST(Pixels, AContextIsGoneWithItsObject)
{
    QImage image(2, 2, QImage::Format_RGB32);
    HDC hdc = 0;
    {
        platform::DeviceContext dc(&image);
        hdc = dc.hdc();
        EXPECT_EQ(platform::imageOf(hdc), &image);
    }
    EXPECT_EQ(platform::imageOf(hdc), nullptr);
    EXPECT_EQ(GetPixel(hdc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(hdc, 0, 0, 0), CLR_INVALID);
    RECT r;
    EXPECT_TRUE(SetRect(&r, 1, 2, 3, 4));
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 10);
    EXPECT_FALSE(SetRect(nullptr, 0, 0, 0, 0));
}

// The tray host's case: a small active caption with gradient and text, no icon, drawn
// into a form's surface and read back pixel by pixel.
TEST(DrawCaption, DrawsTheGradientAndTheCaptionTextReadableByGetPixel)
{
    QWidget host;
    host.setWindowTitle(QStringLiteral(" Kelparo V2.1"));
    const HWND hwnd = platform::hwndOf(&host);
    // The surface is larger than the 197 by 18 caption, which leaves a white margin for the last
    // checks to read.
    QImage surface(260, 24, QImage::Format_RGB32);
    surface.fill(Qt::white);
    platform::DeviceContext dc(&surface);
    RECT r;
    SetRect(&r, 0, 0, 197, 18);
    constexpr UINT flags = DC_ACTIVE | DC_SMALLCAP | DC_TEXT | DC_GRADIENT;
    // The flags are 1, 2, 8 and 32, which add up to 43.
    EXPECT_EQ(flags, 43u);
    ASSERT_TRUE(DrawCaption(hwnd, dc.hdc(), &r, flags));
    // Saved ahead of the pixel checks, so the picture is there to look at when one of them fails.
    surface.save(testsupport::artifactPath(QStringLiteral("caption_strip.png")));

    const platform::CaptionColours colours = platform::captionColours(true);
    // With equal end colours the direction check below would multiply by zero and pass whatever
    // was drawn.
    ASSERT_NE(colours.first.rgb(), colours.second.rgb());
    auto at = [&](int x, int y) { return platform::toQColor(GetPixel(dc.hdc(), x, y)); };
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
            && std::abs(a.blue() - b.blue()) <= 3;
    };
    // The text starts at the left; the far right end of the bar is text-free fill.
    EXPECT_TRUE(near(at(196, 0), colours.second)) << at(196, 0).name().toStdString();
    EXPECT_TRUE(near(at(0, 0), colours.first)) << at(0, 0).name().toStdString();
    // Along the top row the colour moves steadily from the first colour to the second.
    const int firstToSecond = colours.second.lightness() - colours.first.lightness();
    int previous = at(0, 0).lightness();
    for (int x = 10; x < 197; x += 10) {
        const int lightness = at(x, 0).lightness();
        // Multiplying by the overall change lets one check serve both directions: from 180 down to
        // 60, a step from 180 to 174 gives -6 * -120 = 720. Equal neighbours give 0 and pass.
        EXPECT_GE((lightness - previous) * firstToSecond, 0) << "x " << x;
        previous = lightness;
    }
    // Text pixels in the caption text colour, in the left part only.
    int textPixels = 0;
    int rightmostText = -1;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 197; ++x) {
            if (near(at(x, y), colours.text)) {
                ++textPixels;
                rightmostText = std::max(rightmostText, x);
            }
        }
    }
    EXPECT_GT(textPixels, 40);
    EXPECT_LT(rightmostText, 120);
    // Nothing outside the rectangle.
    EXPECT_EQ(at(197, 5), QColor(Qt::white));
    // The right and bottom edges are exclusive, so column 197 and row 18 are the first ones left
    // untouched.
    EXPECT_EQ(at(10, 18), QColor(Qt::white));
}

// With neither DC_GRADIENT nor DC_TEXT, the bar is one flat colour, the first of the active pair.
// The refusals then spoil one argument at a time, keeping the others valid.
TEST(DrawCaption, WithoutGradientOrTextFillsPlainAndRefusesBadArguments)
{
    QWidget host;
    host.setWindowTitle(QStringLiteral("Caption"));
    const HWND hwnd = platform::hwndOf(&host);
    QImage surface(40, 10, QImage::Format_RGB32);
    surface.fill(Qt::white);
    platform::DeviceContext dc(&surface);
    RECT r;
    SetRect(&r, 5, 2, 35, 8);
    ASSERT_TRUE(DrawCaption(hwnd, dc.hdc(), &r, DC_ACTIVE));
    const QColor plain = platform::captionColours(true).first;
    for (int x = 5; x < 35; ++x)
        EXPECT_EQ(surface.pixelColor(x, 4).rgb(), plain.rgb()) << x;
    EXPECT_EQ(surface.pixelColor(4, 4), QColor(Qt::white));

    EXPECT_FALSE(DrawCaption(0x10FFFFFF, dc.hdc(), &r, DC_ACTIVE));
    EXPECT_FALSE(DrawCaption(hwnd, 0x30FFFFFF, &r, DC_ACTIVE));
    EXPECT_FALSE(DrawCaption(hwnd, dc.hdc(), nullptr, DC_ACTIVE));
}

TEST(IconHandles, NameTheirIconWhileTheyLive)
{
    // A QIcon made from a null pixmap is itself null, so the pixmap needs a real size for the
    // isNull checks to mean anything.
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    HICON handle = 0;
    {
        platform::IconHandle icon{QIcon(picture)};
        handle = icon.handle();
        EXPECT_FALSE(platform::iconOf(handle).isNull());
    }
    EXPECT_TRUE(platform::iconOf(handle).isNull());
    EXPECT_TRUE(platform::iconOf(0).isNull());
}

} // namespace
