// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi.h"

#include "platform/fonts.h"
#include "platform/windows.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace {

// Offers GDI-style drawing calls on top of Qt images, with integer handles standing for the Qt
// objects. DeviceContext and IconHandle enter their object in a process-wide table when
// constructed and take it out when destroyed. Pixel and caption calls look the handle up each time
// and report failure when it finds nothing. Colours pass between COLORREF and QColor on the way in
// and out.
constexpr HDC FirstContextHandle = 0x30000001;
constexpr HICON FirstIconHandle = 0x40000001;

// Handle tables of the process, as for windows: a handle means one thing to everyone.
QHash<HDC, QImage*>& contexts()
{
    // Created on first use, so it is ready even for a handle made during static initialisation.
    static QHash<HDC, QImage*> table;
    return table;
}

QHash<HICON, QIcon>& icons()
{
    static QHash<HICON, QIcon> table;
    return table;
}

// The counters only go up, so a handle kept after its object is destroyed finds no entry rather
// than a newer object.
HDC g_nextContext = FirstContextHandle;
HICON g_nextIcon = FirstIconHandle;

// Null for an unknown handle as well as for a point outside the image, negative coordinates
// included.
QImage* validImage(HDC hdc, int x, int y)
{
    QImage* image = platform::imageOf(hdc);
    if (!image || !image->valid(x, y))
        return nullptr;
    return image;
}

// Room left of the caption text, as a title bar leaves it.
constexpr int CaptionTextIndent = 2;
// The bold caption face is this share of the bar's height, small caption or not.
constexpr double SmallCaptionFontShare = 0.62;
constexpr double CaptionFontShare = 0.7;
constexpr int MinimumCaptionFontPixels = 6;

} // namespace

// Edges are stored as given; a right edge left of the left one is not swapped.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE_;
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
    return TRUE_;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    const QImage* image = validImage(hdc, x, y);
    if (!image)
        return CLR_INVALID;
    return platform::toColorRef(QColor::fromRgb(image->pixel(x, y)));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    QImage* image = validImage(hdc, x, y);
    // CLR_INVALID is the failure value, so it is refused as a colour to paint.
    if (!image || color == CLR_INVALID)
        return CLR_INVALID;
    image->setPixel(x, y, platform::toQColor(color).rgb());
    // Read back from the image, so the caller gets the colour actually stored, which can differ in
    // formats with fewer bits per channel.
    return platform::toColorRef(QColor::fromRgb(image->pixel(x, y)));
}

BOOL DrawCaption(HWND hwnd, HDC hdc, const RECT* rect, UINT flags)
{
    QWidget* widget = platform::widgetOf(hwnd);
    QImage* image = platform::imageOf(hdc);
    if (!widget || !image || !rect || image->isNull())
        return FALSE_;
    // RECT excludes its right and bottom edges while QRect's corners are inclusive, hence the
    // minus one: 0, 0, 100, 20 becomes a bar 100 wide and 20 high. Equal edges make it empty,
    // which counts as success with nothing drawn.
    const QRect bar(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    if (bar.isEmpty())
        return TRUE_;

    const platform::CaptionColours colours = platform::captionColours(flags & DC_ACTIVE);
    QPainter painter(image);
    // Keeps the icon and text from spilling over the rest of the image.
    painter.setClipRect(bar);
    if (flags & DC_GRADIENT) {
        QLinearGradient gradient(bar.left(), 0, bar.right(), 0);
        gradient.setColorAt(0, colours.first);
        gradient.setColorAt(1, colours.second);
        painter.fillRect(bar, gradient);
    } else {
        painter.fillRect(bar, colours.first);
    }

    int textLeft = bar.left() + CaptionTextIndent;
    if (flags & DC_ICON) {
        // For a bar 20 high starting at 0, the icon is 18 square, one pixel from the top, and text
        // moves from 2 to 22. That room is taken even if the window has no icon.
        const int side = std::max(1, bar.height() - 2);
        const QPixmap pixmap = widget->windowIcon().pixmap(side, side);
        painter.drawPixmap(textLeft, bar.top() + (bar.height() - side) / 2, pixmap);
        textLeft += side + CaptionTextIndent;
    }
    if (flags & DC_TEXT) {
        // A bar 22 high gives 15 pixels, or 13 as a small caption; the minimum takes over in very
        // low bars.
        const double share = (flags & DC_SMALLCAP) ? SmallCaptionFontShare : CaptionFontShare;
        const QFont font
            = forms::menuFont(std::max(MinimumCaptionFontPixels, static_cast<int>(bar.height() * share)), true);
        painter.setFont(font);
        painter.setPen(colours.text);
        // QRect's right is the last pixel inside, so the width needs the plus one.
        const QRect textRect(textLeft, bar.top(), bar.right() - textLeft + 1, bar.height());
        const QString text = QFontMetrics(font).elidedText(widget->windowTitle(), Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    return TRUE_;
}

namespace platform {

COLORREF toColorRef(const QColor& color)
{
    // Converted first because a QColor may be held in another model, such as HSV. Alpha is
    // dropped.
    const QColor rgb = color.toRgb();
    return makeColorRef(rgb.red(), rgb.green(), rgb.blue());
}

QColor toQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

CaptionColours captionColours(bool active)
{
    // Read on each call, so a changed application palette shows at the next drawing.
    const QPalette palette = QApplication::palette();
    if (active) {
        const QColor first = palette.color(QPalette::Active, QPalette::Highlight);
        return {first, first.lighter(160), palette.color(QPalette::Active, QPalette::HighlightedText)};
    }
    return {palette.color(QPalette::Inactive, QPalette::Dark), palette.color(QPalette::Inactive, QPalette::Mid),
            palette.color(QPalette::Inactive, QPalette::Window)};
}

DeviceContext::DeviceContext(QImage* image)
    : m_image(image)
    , m_hdc(g_nextContext++)
{
    // The table holds the bare pointer, so the image must outlive this object; the destructor
    // removes the entry without deleting the image.
    contexts().insert(m_hdc, m_image);
}

DeviceContext::~DeviceContext()
{
    contexts().remove(m_hdc);
}

QImage* imageOf(HDC hdc)
{
    return contexts().value(hdc, nullptr);
}

IconHandle::IconHandle(const QIcon& icon)
    : m_icon(icon)
    , m_handle(g_nextIcon++)
{
    // Unlike images, icons are stored by value, so the source icon may go away.
    icons().insert(m_handle, m_icon);
}

IconHandle::~IconHandle()
{
    icons().remove(m_handle);
}

QIcon iconOf(HICON handle)
{
    // An unknown handle gives a null QIcon.
    return icons().value(handle);
}

} // namespace platform
