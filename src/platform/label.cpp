// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/label.h"

#include "platform/colours.h"
#include "platform/control_helpers.h"

#include <QGlyphRun>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QShowEvent>
#include <QStyle>
#include <QTextDocument>

namespace forms {

Label::Label(QWidget* parent, const QString& caption)
    : QLabel(caption, parent)
{
    setAlignment(Alignment::Left);
    setWordWrap(true);
    setMargin(0);
    setIndent(0);
    setBackColor(systemColor(SystemColor::ButtonFace));
    setForeColor(systemColor(SystemColor::ButtonText));
}

void Label::setCaption(const QString& caption)
{
    if (caption != text())
        setText(caption);
    fitToText();
}

void Label::setForeColor(const QColor& color)
{
    setRole(*this, QPalette::WindowText, color);
}

QColor Label::ForeColor() const
{
    return palette().color(QPalette::Active, QPalette::WindowText);
}

void Label::setBackColor(const QColor& color)
{
    setRole(*this, QPalette::Window, color);
    setAutoFillBackground(!m_transparent);
}

QColor Label::BackColor() const
{
    return palette().color(QPalette::Active, QPalette::Window);
}

void Label::setTransparent(bool on)
{
    m_transparent = on;
    setAutoFillBackground(!on);
    update();
}

void Label::setBorder(bool on)
{
    setFrameStyle(on ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    setLineWidth(1);
    fitToText();
}

void Label::setAlignment(Alignment alignment)
{
    QLabel::setAlignment(qtAlignment(alignment) | Qt::AlignTop);
}

void Label::setAutoSize(bool on)
{
    m_autoSize = on;
    setWordWrap(!on);
    fitToText();
}

void Label::setEnabledLook(bool enabled)
{
    QPalette p = palette();
    p.setColor(QPalette::Disabled, QPalette::WindowText, systemColor(SystemColor::GrayText));
    setPalette(p);
    setEnabled(enabled);
}

void Label::fitToText()
{
    if (!m_autoSize)
        return;
    // Sizing shapes the text, and a label in a closed panel may change its text every
    // tick: it waits until the panel is shown. A label hidden itself is painted by its
    // container from its size, so it is always sized.
    if (!isHidden() && !isVisibleTo(window())) {
        m_fitPending = true;
        return;
    }
    m_fitPending = false;
    ensurePolished();
    const QMargins margins = contentsMargins();
    const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    if (text().isEmpty() || !plain || wordWrap() || margin() != 0 || indent() != 0 || text().contains(u'\t')) {
        // QLabel sizes a label that never had a text by a letter of its font, and the
        // rest of these its own ways (it expands tabs where a painter turns them to blanks).
        m_fittedSize = sizeHint();
        m_fittedText.clear();
    } else if (text() != m_fittedText || font() != m_fittedFont || margins != m_fittedMargins) {
        // What QLabel::sizeHint gives for one unwrapped line of plain text: the bounding
        // box QFontMetrics::boundingRect finds in a box of Unbounded pixels.
        const int flags = QStyle::visualAlignment(layoutDirection(), alignment())
            & ~(Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextWordWrap);
        const int horizontal = margins.left() + margins.right();
        const int vertical = margins.top() + margins.bottom();
        constexpr int Unbounded = 2000; // as QLabel measures an unwrapped text
        QRect bounds;
        if (const Line line = laidOutLine(UnwrappedLineWidth); line.isValid()) {
            // From the layout the paint draws, placed and rounded out as boundingRect
            // places and rounds its own.
            const qreal width = line.naturalTextWidth();
            const qreal x = (flags & Qt::AlignRight) ? (Unbounded - horizontal) - width : 0;
            bounds = QRectF(x, 0, width, line.height()).toAlignedRect();
        } else {
            bounds = fontMetrics().boundingRect(0, 0, Unbounded - horizontal, Unbounded, flags, text());
        }
        m_fittedSize = QSize(bounds.width() + horizontal, bounds.height() + vertical).expandedTo(minimumSize());
        m_fittedText = text();
        m_fittedFont = font();
        m_fittedMargins = margins;
    }
    if (size() != m_fittedSize)
        resize(m_fittedSize);
}

void Label::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!paintLaidOut(painter)) {
        painter.end();
        QLabel::paintEvent(event);
    }
}

void Label::paintInto(QPainter& painter)
{
    if (paintLaidOut(painter))
        return;
    drawFrame(&painter);
    const int flags = QStyle::visualAlignment(layoutDirection(), alignment()) | (wordWrap() ? Qt::TextWordWrap : 0)
        | (layoutDirection() == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    painter.setFont(font());
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), text(), foregroundRole());
}

void Label::Line::draw(QPainter& painter, const QPointF& origin) const
{
    if (m_plain)
        m_plain->draw(painter, origin);
    else
        m_text.draw(&painter, origin);
}

Label::Line Label::laidOutLine(qreal lineWidth, bool unshaped)
{
    const QString& caption = text();
    if (!m_laidOutValid || caption != m_laidOutText || font() != m_laidOutFont || lineWidth != m_laidOutWidth
        || unshaped != m_laidOutUnshaped) {
        m_laidOutText = caption;
        m_laidOutFont = font();
        m_laidOutWidth = lineWidth;
        m_laidOutUnshaped = unshaped;
        m_laidOutValid = true;
        m_laidOutInkValid = false;
        m_laidOutOneLine = isOneSimpleLine(caption);
        m_plainLine.reset();
        if (m_laidOutOneLine && unshaped) {
            m_plainLine = PlainLine::layOut(m_laidOutFont, caption);
            if (m_plainLine && !m_plainLine->fitsWithin(lineWidth))
                m_plainLine.reset();
        }
        // As QPainter lays a text out to measure or draw it for QLabel; made only for a
        // text that needs it.
        if (m_laidOutOneLine && !m_plainLine) {
            if (!m_laidOut)
                m_laidOut = std::make_unique<QTextLayout>();
            m_laidOut->setText(caption);
            m_laidOut->setFont(m_laidOutFont);
            QTextOption option;
            option.setTextDirection(Qt::LeftToRight);
            m_laidOut->setTextOption(option);
            m_laidOut->setCacheEnabled(true);
            m_laidOut->beginLayout();
            QTextLine line = m_laidOut->createLine();
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, 0));
            m_laidOutOneLine = !m_laidOut->createLine().isValid();
            m_laidOut->endLayout();
        } else {
            m_laidOut.reset();
        }
    }
    if (!m_laidOutOneLine)
        return Line();
    return m_plainLine ? Line(&*m_plainLine) : Line(m_laidOut->lineAt(0));
}

Label::Placing Label::placeLine(const QTransform& transform, bool unshaped, Line& line, QPointF& origin, bool& clipped)
{
    const QString& caption = text();
    const Qt::Alignment align = alignment();
    const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(caption));
    const QFont& f = font();
    // What QLabel paints otherwise: a greyed text, margins and indents, other directions,
    // blanks at the end that count when aligned right or centred, lines drawn through or
    // along the text.
    if (!plain || !isEnabled() || margin() != 0 || indent() != 0 || layoutDirection() != Qt::LeftToRight
        || !(align & Qt::AlignTop) || (!(align & Qt::AlignLeft) && !caption.isEmpty() && caption.back().isSpace())
        || f.underline() || f.overline() || f.strikeOut())
        return Placing::ByQLabel;
    if (caption.isEmpty())
        return Placing::Nothing;
    const QRect contents = contentsRect();
    line = laidOutLine(wordWrap() ? qMax(0, contents.width()) : UnwrappedLineWidth, unshaped);
    if (!line.isValid())
        return Placing::ByQLabel;

    // Placed, and clipped to the contents when it spills over, as QPainter::drawText
    // places and clips one line for QLabel.
    const QRectF box(contents);
    const qreal width = line.naturalTextWidth();
    qreal boundsX = 0;
    if (align & Qt::AlignRight) {
        boundsX = box.width() - width;
    } else if (align & Qt::AlignHCenter) {
        boundsX = (box.width() - width) / 2;
        if (transform.type() <= QTransform::TxScale && transform.m11() != 0)
            boundsX = qRound(boundsX * transform.m11()) / transform.m11();
    }
    clipped = !box.contains(QRectF(box.x() + boundsX, box.y(), width, line.height()));
    const qreal advance = line.horizontalAdvance();
    qreal x = 0;
    if (align & Qt::AlignRight)
        x = box.width() - advance;
    else if (align & Qt::AlignHCenter)
        x = (box.width() - advance) / 2;
    origin = QPointF(box.x() + x, box.y());
    return Placing::OneLine;
}

bool Label::paintLaidOut(QPainter& painter)
{
    Line line;
    QPointF origin;
    bool clipped = false;
    // Glyph runs are drawn as a laid-out line is where the painter only moves them.
    const bool unshaped = painter.deviceTransform().type() <= QTransform::TxTranslate;
    const Placing placing = placeLine(painter.transform(), unshaped, line, origin, clipped);
    if (placing == Placing::ByQLabel)
        return false;
    // Without a frame the style is asked only to draw nothing, at each paint.
    if (frameShape() != QFrame::NoFrame)
        drawFrame(&painter);
    if (placing == Placing::Nothing)
        return true;
    painter.setPen(palette().color(foregroundRole()));
    if (clipped) {
        painter.save();
        painter.setClipRect(contentsRect(), Qt::IntersectClip);
    }
    line.draw(painter, origin);
    if (clipped)
        painter.restore();
    return true;
}

QRect Label::paintedRect()
{
    // The glyph boxes are known in pixels; on a screen with more device pixels the glyph
    // images are made at another size and may reach further.
    if ((frameShape() != QFrame::NoFrame && frameWidth() > 0) || devicePixelRatioF() != 1.0)
        return rect();
    Line line;
    QPointF origin;
    bool clipped = false; // which takes pixels away, never adds any
    switch (placeLine(QTransform(), true, line, origin, clipped)) {
    case Placing::ByQLabel:
        return rect();
    case Placing::Nothing:
        return {};
    case Placing::OneLine:
        break;
    }
    if (!m_laidOutInkValid) {
        QRectF ink;
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont face = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
                ink |= face.boundingRect(glyphs[i]).translated(positions[i]);
        }
        m_laidOutInk = ink;
        m_laidOutInkValid = true;
    }
    if (m_laidOutInk.isNull())
        return {};
    // The boxes are those of the glyph images the painter blends in, which it places on
    // whole pixels; a pixel more to the sides for the images of glyphs placed between.
    return m_laidOutInk.translated(origin).toAlignedRect().adjusted(-1, 0, 1, 0) & rect();
}

void Label::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    if (m_fitPending)
        fitToText();
}

void Label::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitToText();
}

void Label::mousePressEvent(QMouseEvent* event)
{
    // Taken here, so that a press never reaches the container as its own.
    event->accept();
    MouseArgs a = mouseArgs(*event);
    Q_EMIT MouseDown(a.button, a.shift, a.x, a.y);
}

void Label::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT Click();
}

} // namespace forms
