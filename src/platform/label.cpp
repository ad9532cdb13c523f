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
namespace {

// Fusion draws a greyed text as any other, in the palette's greyed colour; other styles
// may etch or dither it.
bool greysByColourAlone(const QStyle& style)
{
    return style.name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

} // namespace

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
    // Sizing lays the text out, and a label in a closed panel may change its text every
    // tick: it waits until the panel is shown (showEvent). A label hidden itself is
    // painted by its container from its size, so it is always sized.
    if (!isHidden() && !isVisibleTo(window()))
        return;
    ensurePolished();
    const QSize fitted = sizeHint();
    if (size() != fitted)
        resize(fitted);
}

QSize Label::sizeHint() const
{
    const QString& caption = text();
    const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(caption));
    if (plain && !wordWrap() && margin() == 0 && indent() == 0 && !caption.contains(u'\t')
        && m_line.layOut(caption, font()))
        return m_line.size().grownBy(contentsMargins()).expandedTo(minimumSize());
    // What the line does not take (no text yet, rich text, tabs, wrapping, margins, other
    // scripts) QLabel measures itself: a label that never had a text is as tall as a
    // letter of its font, and tabs expand.
    return QLabel::sizeHint();
}

void Label::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!paintLaidOut(painter)) {
        painter.end();
        QLabel::paintEvent(event);
    }
}

Label::Placing Label::placeLine(bool unshaped, QPointF& origin, bool& clipped)
{
    const QString& caption = text();
    const Qt::Alignment align = alignment();
    const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(caption));
    const QFont& f = font();
    if (!plain || (!isEnabled() && !greysByColourAlone(*style())) || margin() != 0 || indent() != 0
        || layoutDirection() != Qt::LeftToRight || !(align & Qt::AlignTop)
        || (!(align & Qt::AlignLeft) && !caption.isEmpty() && caption.back().isSpace()) || f.underline() || f.overline()
        || f.strikeOut())
        return Placing::ByQLabel;
    if (caption.isEmpty())
        return Placing::Nothing;
    const QRect contents = contentsRect();
    if (!m_line.layOut(caption, f, wordWrap() ? qMax(0, contents.width()) : TextLine::Unwrapped, unshaped))
        return Placing::ByQLabel;
    clipped = m_line.naturalTextWidth() > contents.width() || m_line.height() > contents.height();
    const qreal advance = m_line.horizontalAdvance();
    qreal x = 0;
    if (align & Qt::AlignRight)
        x = contents.width() - advance;
    else if (align & Qt::AlignHCenter)
        x = (contents.width() - advance) / 2;
    origin = QPointF(contents.x() + x, contents.y());
    return Placing::OneLine;
}

bool Label::paintLaidOut(QPainter& painter)
{
    QPointF origin;
    bool clipped = false;
    // Glyph runs are drawn as a laid-out line is where the painter only moves them.
    const bool unshaped = painter.deviceTransform().type() <= QTransform::TxTranslate;
    const Placing placing = placeLine(unshaped, origin, clipped);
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
    m_line.draw(painter, origin);
    if (clipped)
        painter.restore();
    return true;
}

void Label::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // What a fit left while the container was hidden; nothing to do for a text measured.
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

Label* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = new Label(parent, caption);
    label->setObjectName(QString::fromLatin1(name));
    setLeft(*label, left);
    setTop(*label, top);
    return label;
}

Label* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width, int height)
{
    Label* label = makeLabel(parent, name, caption, left, top);
    Move(*label, left, top, width, height);
    return label;
}

} // namespace forms
