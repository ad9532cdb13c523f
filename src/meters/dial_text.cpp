// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/dial_text.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <qdrawutil.h>

namespace meters {
namespace {

// A text that one line shows as it stands: nothing that breaks a line or is drawn in
// another way (tabs, returns, controls), and nothing that needs the bidirectional
// algorithm.
bool showsAsOneLine(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u >= 0x0590)
            return false;
    }
    return !text.isEmpty();
}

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
    m_laidOut = false;
}

bool DialText::setCaption(const QString& text)
{
    if (text == m_text)
        return false;
    m_text = text;
    m_laidOut = false;
    return true;
}

bool DialText::layOutOneLine(bool unshaped)
{
    if (m_laidOut && m_laidOutUnshaped == unshaped)
        return m_oneLine;
    m_laidOut = true;
    m_laidOutUnshaped = unshaped;
    m_plain.reset();
    // Blanks at the end count where the line is not aligned left: the general way has them.
    m_oneLine = showsAsOneLine(m_text) && (m_alignment == forms::Alignment::Left || !m_text.back().isSpace());
    if (!m_oneLine) {
        m_layout.reset();
        return false;
    }
    const qreal lineWidth = qMax(0, m_contents.width());
    if (unshaped) {
        m_plain = forms::PlainLine::layOut(m_font, m_text);
        if (m_plain && !m_plain->fitsWithin(lineWidth))
            m_plain.reset();
    }
    if (m_plain) {
        m_layout.reset();
        return true;
    }
    if (!m_layout)
        m_layout = std::make_unique<QTextLayout>();
    m_layout->setText(m_text);
    m_layout->setFont(m_font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, 0));
    m_oneLine = !m_layout->createLine().isValid();
    m_layout->endLayout();
    return m_oneLine;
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
            const qreal width = m_plain ? m_plain->naturalTextWidth() : m_layout->lineAt(0).naturalTextWidth();
            const qreal advance = m_plain ? m_plain->advance() : m_layout->lineAt(0).horizontalAdvance();
            const qreal height = m_plain ? m_plain->height() : m_layout->lineAt(0).height();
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
            if (m_plain)
                m_plain->draw(painter, origin);
            else
                m_layout->lineAt(0).draw(&painter, origin);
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
