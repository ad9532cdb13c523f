// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace forms {

// Twips: 1/1440 inch. We fix 96 logical dots per inch; Qt scales for HiDPI screens.

inline constexpr int TwipsPerPixel = 15;

int TwipsToPixels(double twips); // nearest pixel
double PixelsToTwips(double pixels);
int ScreenTwipsPerPixelX();
int ScreenTwipsPerPixelY();

// Placement of any widget in twips: a form's left/top place its frame corner, a
// control's place it in its container; width and height are the client area. The value
// last written reads back as written while the widget still has the pixel size it gave,
// so 4700 twips (313.33 px) reads back as 4700, not 4695.
int Left(const QWidget& w);
int Top(const QWidget& w);
int Width(const QWidget& w);
int Height(const QWidget& w);
void setLeft(QWidget& w, int twips);
void setTop(QWidget& w, int twips);
void setWidth(QWidget& w, int twips);
void setHeight(QWidget& w, int twips);
void Move(QWidget& w, int left, int top);
void Move(QWidget& w, int left, int top, int width, int height);

// A control's own Visible flag (true while its container is still hidden).
bool Visible(const QWidget& w);
void setVisible(QWidget& w, bool visible);

} // namespace forms
