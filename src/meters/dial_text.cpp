// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/dial_text.h"

#include <QPainter>
#include <qdrawutil.h>

namespace meters {
namespace {

Qt::Alignment horizontal(forms::Alignment alignment)
{
    switch (alignment) {
    case forms::Alignment::Left:
        return Qt::AlignLeft;
    case forms::Alignment::Right:
        return Qt::AlignRight;
    case forms::Alignment::Center:
        return Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

} // namespace

DialText::DialText(const QString& text, int left, int top, int width, int height, forms::Alignment alignment,
                   const QColor& color, const QFont& font, bool border)
    : m_box(forms::TwipsToPixels(left), forms::TwipsToPixels(top), forms::TwipsToPixels(width),
            forms::TwipsToPixels(height))
    , m_contents(border ? m_box.adjusted(1, 1, -1, -1) : m_box)
    , m_alignment(alignment)
    , m_color(color)
    , m_font(font)
    , m_border(border)
    , m_text(text)
{
}

DialText::~DialText() = default;

void DialText::inheritFont(const QFont& container)
{
    m_font = m_font.resolve(container);
}

bool DialText::setCaption(const QString& text)
{
    if (text == m_text)
        return false;
    m_text = text;
    return true;
}

bool DialText::layOutOneLine(bool unshaped)
{
    // Blanks at the end count where the line is not aligned left: the general way has them.
    if (m_text.isEmpty() || (m_alignment != forms::Alignment::Left && m_text.back().isSpace()))
        return false;
    return m_line.layOut(m_text, m_font, qMax(0, m_contents.width()), unshaped);
}

void DialText::draw(QPainter& painter)
{
    painter.save();
    painter.setClipRect(m_box);
    if (m_border)
        qDrawPlainRect(&painter, m_box, m_color, 1);
    if (!m_text.isEmpty()) {
        painter.setPen(m_color);
        // Glyph runs laid out beforehand are drawn as they are where the painter only moves them.
        const bool unshaped = painter.deviceTransform().type() <= QTransform::TxTranslate;
        if (layOutOneLine(unshaped)) {
            const qreal width = m_line.naturalTextWidth();
            const qreal advance = m_line.horizontalAdvance();
            const qreal height = m_line.height();
            const QRectF contents(m_contents);
            // As QPainter::drawText places one line in a box and clips it when it spills over.
            qreal inkLeft = 0;
            qreal left = 0;
            if (m_alignment == forms::Alignment::Right) {
                inkLeft = contents.width() - width;
                left = contents.width() - advance;
            } else if (m_alignment == forms::Alignment::Center) {
                inkLeft = (contents.width() - width) / 2;
                const QTransform& world = painter.transform();
                if (world.type() <= QTransform::TxScale && world.m11() != 0)
                    inkLeft = qRound(inkLeft * world.m11()) / world.m11();
                left = (contents.width() - advance) / 2;
            }
            if (!contents.contains(QRectF(contents.x() + inkLeft, contents.y(), width, height)))
                painter.setClipRect(m_contents, Qt::IntersectClip);
            const QPointF origin(contents.x() + left, contents.y());
            m_line.draw(painter, origin);
        } else {
            painter.setFont(m_font);
            painter.drawText(m_contents,
                             Qt::AlignTop | horizontal(m_alignment) | Qt::TextWordWrap | Qt::TextForceLeftToRight,
                             m_text);
        }
    }
    painter.restore();
}

} // namespace meters
