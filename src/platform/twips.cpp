// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/twips.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace forms {
namespace {

// The last twips written, kept on the widget so that a value between two pixels reads
// back as it was written.
constexpr const char* LeftProperty = "_forms_twips_left";
constexpr const char* TopProperty = "_forms_twips_top";
constexpr const char* WidthProperty = "_forms_twips_width";
constexpr const char* HeightProperty = "_forms_twips_height";

// Only a value between two pixels is kept: most lie on one, and a property of its own on
// every control of every window costs memory and a name lookup.
void keepTwips(QWidget& w, const char* property, int twips)
{
    if (twips % TwipsPerPixel != 0)
        w.setProperty(property, twips);
    else if (w.dynamicPropertyNames().contains(property))
        w.setProperty(property, QVariant()); // an older value between pixels must not read back
}

int readBack(const QWidget& w, const char* property, int pixels)
{
    if (!w.dynamicPropertyNames().contains(property))
        return pixels * TwipsPerPixel;
    const QVariant stored = w.property(property);
    if (stored.isValid() && TwipsToPixels(stored.toInt()) == pixels)
        return stored.toInt();
    return pixels * TwipsPerPixel;
}

} // namespace

int TwipsToPixels(double twips)
{
    return static_cast<int>(std::lround(twips / TwipsPerPixel));
}

double PixelsToTwips(double pixels)
{
    return pixels * TwipsPerPixel;
}

int ScreenTwipsPerPixelX()
{
    return TwipsPerPixel;
}

int ScreenTwipsPerPixelY()
{
    return TwipsPerPixel;
}

int Left(const QWidget& w)
{
    return readBack(w, LeftProperty, w.x());
}

int Top(const QWidget& w)
{
    return readBack(w, TopProperty, w.y());
}

int Width(const QWidget& w)
{
    return readBack(w, WidthProperty, w.width());
}

int Height(const QWidget& w)
{
    return readBack(w, HeightProperty, w.height());
}

void setLeft(QWidget& w, int twips)
{
    keepTwips(w, LeftProperty, twips);
    w.move(TwipsToPixels(twips), w.y());
}

void setTop(QWidget& w, int twips)
{
    keepTwips(w, TopProperty, twips);
    w.move(w.x(), TwipsToPixels(twips));
}

void setWidth(QWidget& w, int twips)
{
    keepTwips(w, WidthProperty, twips);
    w.resize(TwipsToPixels(twips), w.height());
}

void setHeight(QWidget& w, int twips)
{
    keepTwips(w, HeightProperty, twips);
    w.resize(w.width(), TwipsToPixels(twips));
}

void Move(QWidget& w, int left, int top)
{
    keepTwips(w, LeftProperty, left);
    keepTwips(w, TopProperty, top);
    w.move(TwipsToPixels(left), TwipsToPixels(top));
}

void Move(QWidget& w, int left, int top, int width, int height)
{
    Move(w, left, top);
    keepTwips(w, WidthProperty, width);
    keepTwips(w, HeightProperty, height);
    w.resize(TwipsToPixels(width), TwipsToPixels(height));
}

bool Visible(const QWidget& w)
{
    const QWidget* parent = w.parentWidget();
    return parent && !w.isWindow() ? w.isVisibleTo(parent) : w.isVisible();
}

void setVisible(QWidget& w, bool visible)
{
    w.setVisible(visible);
}

} // namespace forms
