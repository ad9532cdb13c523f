// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drawing contexts over QImage, the pixel calls and the caption bar, and icon handles.
//
// A drawing context (HDC) names an image: a form's persistent drawing surface, or the
// surface an owner-drawn menu item paints on. The context does not own the image; it
// lives as long as its platform::DeviceContext. Coordinates are the image's pixels.

#include "platform/win_types.h"

#include <QColor>
#include <QIcon>

class QImage;

// 0x00BBGGRR
using COLORREF = DWORD;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr BYTE GetRValue(COLORREF c)
{
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

// DrawCaption flags
inline constexpr UINT DC_ACTIVE = 0x0001;
inline constexpr UINT DC_SMALLCAP = 0x0002;
inline constexpr UINT DC_ICON = 0x0004;
inline constexpr UINT DC_TEXT = 0x0008;
inline constexpr UINT DC_INBUTTON = 0x0010;
inline constexpr UINT DC_GRADIENT = 0x0020;

// FALSE for a null rectangle pointer.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);

// The colour at (x, y); CLR_INVALID outside the image or for an unknown context.
COLORREF GetPixel(HDC hdc, int x, int y);
// Sets the pixel and returns the colour set; CLR_INVALID outside the image or for an
// unknown context (nothing is drawn then).
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// The caption bar of hwnd drawn into rect of hdc: a fill in the caption colours (from
// the first to the second colour, left to right, with DC_GRADIENT; the first alone
// without), the active or inactive set by DC_ACTIVE, the window's icon at the left with
// DC_ICON, and with DC_TEXT the window's title (QWidget::windowTitle) in a bold face
// sized to the bar (smaller with DC_SMALLCAP), left-aligned, elided at the right end
// when it does not fit. Clipped to rect and to the image. FALSE for an unknown window
// or context or a null rectangle.
BOOL DrawCaption(HWND hwnd, HDC hdc, const RECT* rect, UINT flags);

namespace platform {

constexpr COLORREF makeColorRef(int red, int green, int blue)
{
    return static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
COLORREF toColorRef(const QColor& color);
QColor toQColor(COLORREF color);

// The caption colours DrawCaption uses: from the application palette, so they follow
// the desktop's colour scheme. Active: the highlight colour fading to a lighter shade
// of it, with the highlighted-text colour; inactive: the same from the inactive group's
// dark and mid colours.
struct CaptionColours
{
    QColor first;
    QColor second;
    QColor text;
};
CaptionColours captionColours(bool active);

// A drawing context over an image that someone else owns (a form's surface); the image
// must outlive it. The image may be reassigned (grown) meanwhile: the context reads it
// where it is at each call.
class DeviceContext final
{
public:
    explicit DeviceContext(QImage* image);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    HDC hdc() const { return m_hdc; }
    QImage* image() const { return m_image; }

private:
    QImage* m_image = nullptr;
    HDC m_hdc = 0;
};

// The image of a context, or nullptr.
QImage* imageOf(HDC hdc);

// An icon handle (HICON) for the tray and the icon pictures; the handle lives as long
// as the object.
class IconHandle final
{
public:
    explicit IconHandle(const QIcon& icon);
    ~IconHandle();
    IconHandle(const IconHandle&) = delete;
    IconHandle& operator=(const IconHandle&) = delete;

    HICON handle() const { return m_handle; }
    const QIcon& icon() const { return m_icon; }

private:
    QIcon m_icon;
    HICON m_handle = 0;
};

// The icon of a handle; a null icon for 0 or a handle that is gone.
QIcon iconOf(HICON handle);

} // namespace platform
