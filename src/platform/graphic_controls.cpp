// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/colours.h"
#include "platform/control_helpers.h"
#include "platform/controls.h"
#include "platform/twips.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace forms {

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent)
    , m_back(systemColor(SystemColor::ButtonFace))
{
    // Qt does not erase the background of an opaque widget before painting, so paintEvent must
    // cover every pixel itself; its fill of the whole rect does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setBackColor(const QColor& color)
{
    // The LEDs are written every tick, mostly with the colour they already show.
    if (color == m_back)
        return;
    m_back = color;
    update();
}

void PictureBox::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void PictureBox::setBorder(bool on)
{
    m_border = on;
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_back);
    // Drawn over the fill at its own size from the top left corner; what reaches past the widget
    // is cut off.
    if (!m_picture.isNull())
        painter.drawPixmap(0, 0, m_picture);
    if (m_border) {
        painter.setPen(Qt::black);
        // A one-pixel outline covers one pixel more than the rectangle's width and height. For a
        // 100 by 50 widget the rectangle passed is 99 by 49, which puts the right and bottom edges
        // on the last visible column and row.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Mouse tracking is not turned on in the constructor; unless a caller enables it, Qt sends moves
// only while a button is held.
void PictureBox::mouseMoveEvent(QMouseEvent* event)
{
    MouseArgs a = mouseArgs(*event);
    Q_EMIT MouseMove(a.button, a.shift, a.x, a.y);
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    MouseArgs a = mouseArgs(*event);
    Q_EMIT MouseDown(a.button, a.shift, a.x, a.y);
}

// ---------------------------------------------------------------------------------------

Image::Image(QWidget* parent)
    : QWidget(parent)
{
}

void Image::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void Image::setStretch(bool on)
{
    m_stretch = on;
    update();
}

void Image::paintEvent(QPaintEvent*)
{
    // Unlike PictureBox there is no fill, so an empty picture leaves the parent showing through.
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // Stretching fills the whole widget and does not keep the picture's proportions.
    if (m_stretch)
        painter.drawPixmap(rect(), m_picture);
    else
        painter.drawPixmap(0, 0, m_picture);
}

void Image::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    MouseArgs a = mouseArgs(*event);
    Q_EMIT MouseDown(a.button, a.shift, a.x, a.y);
}

// ---------------------------------------------------------------------------------------

Line::Line(QWidget* parent, float x1, float y1, float x2, float y2)
    : QWidget(parent)
    , m_x1(x1)
    , m_y1(y1)
    , m_x2(x2)
    , m_y2(y2)
{
    // The widget is the box around the line, far larger than the stroke when it is diagonal;
    // without this it would take clicks meant for the controls beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    place();
}

void Line::setEnds(float x1, float y1, float x2, float y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    place();
}

void Line::setBorderColor(const QColor& color)
{
    m_color = color;
    update();
}

void Line::setBorderWidth(int pixels)
{
    // At least 1, as a QPen of width 0 still draws a hairline. The margin in place() depends on
    // the width, hence place() and not just update().
    m_width = std::max(1, pixels);
    place();
}

void Line::place()
{
    const QPointF a(m_x1 / TwipsPerPixel, m_y1 / TwipsPerPixel);
    const QPointF b(m_x2 / TwipsPerPixel, m_y2 / TwipsPerPixel);
    const double margin = m_width + 1.0;
    // The ends may come in either order, hence normalized(). The margin leaves room for the stroke
    // and its round caps: ends at pixels (10, 20) and (50, 20) with width 1 give a margin of 2 and
    // a box at (8, 18), 44 by 4, where the bare line would have no height.
    const QRect box = QRectF(a, b).normalized().adjusted(-margin, -margin, margin, margin).toAlignedRect();
    if (box != geometry())
        setGeometry(box);
    // Needed even with the box unchanged: swapping one diagonal for the other keeps the geometry
    // but not the line.
    update();
}

void Line::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, m_width, Qt::SolidLine, Qt::RoundCap));
    // The ends are in the parent's coordinates and the painter in the widget's own: with the box
    // at (8, 18), an end at (10, 20) is drawn at (2, 2).
    const QPointF origin = geometry().topLeft();
    painter.drawLine(QPointF(m_x1 / TwipsPerPixel, m_y1 / TwipsPerPixel) - origin,
                     QPointF(m_x2 / TwipsPerPixel, m_y2 / TwipsPerPixel) - origin);
}

} // namespace forms
