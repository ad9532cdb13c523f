// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include "platform/colours.h"
#include "platform/control_helpers.h"
#include "platform/label.h"
#include "platform/twips.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <vector>

namespace forms {

Qt::Alignment qtAlignment(Alignment alignment)
{
    switch (alignment) {
    case Alignment::Left:
        return Qt::AlignLeft;
    case Alignment::Right:
        return Qt::AlignRight;
    case Alignment::Center:
        return Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

void setRole(QWidget& w, QPalette::ColorRole role, const QColor& color)
{
    QPalette p = w.palette();
    p.setColor(QPalette::Active, role, color);
    p.setColor(QPalette::Inactive, role, color);
    if (role != QPalette::WindowText && role != QPalette::Text && role != QPalette::ButtonText)
        p.setColor(QPalette::Disabled, role, color);
    w.setPalette(p);
}

namespace {

bool isLightweight(const QObject* child)
{
    return qobject_cast<const Label*>(child) || qobject_cast<const Image*>(child) || qobject_cast<const Line*>(child);
}

} // namespace

void lowerLightweightControls(QWidget& container)
{
    std::vector<QWidget*> lightweight;
    for (QObject* child : container.children()) {
        if (isLightweight(child))
            lightweight.push_back(static_cast<QWidget*>(child));
    }
    // Lowering from the topmost down keeps their order among themselves.
    for (auto it = lightweight.rbegin(); it != lightweight.rend(); ++it)
        (*it)->lower();
}

// ---------------------------------------------------------------------------------------

TextBox::TextBox(QWidget* parent, const QString& text)
    : QLineEdit(text, parent)
{
    setAlignment(Alignment::Left);
}

void TextBox::setForeColor(const QColor& color)
{
    setRole(*this, QPalette::Text, color);
    setProperty(ForeColorGiven, true);
}

void TextBox::setBackColor(const QColor& color)
{
    setRole(*this, QPalette::Base, color);
    // A text colour of the caller's own stays as given.
    if (!property(ForeColorGiven).toBool())
        setRole(*this, QPalette::Text, readableTextOn(color, palette().color(QPalette::Text)));
}

void TextBox::setAlignment(Alignment alignment)
{
    QLineEdit::setAlignment(qtAlignment(alignment) | Qt::AlignVCenter);
}

void TextBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Switching to another window or opening a menu keeps the focus where it was.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Q_EMIT LostFocus();
}

// ---------------------------------------------------------------------------------------

CommandButton::CommandButton(QWidget* parent, const QString& caption)
    : QPushButton(caption, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &CommandButton::Click);
}

void CommandButton::setBackColor(const QColor& color)
{
    setRole(*this, QPalette::Button, color);
    setRole(*this, QPalette::ButtonText, readableTextOn(color, palette().color(QPalette::ButtonText)));
    setAutoFillBackground(true);
}

const PlainLine* CommandButton::plainCaption()
{
    const QString& caption = text();
    if (!m_plainCaptionValid || caption != m_plainCaptionText || font() != m_plainCaptionFont
        || style() != m_plainCaptionStyle) {
        m_plainCaptionText = caption;
        m_plainCaptionFont = font();
        m_plainCaptionStyle = style();
        m_plainCaptionValid = true;
        m_plainCaption.reset();
        // The styles that draw a button's caption as QCommonStyle does, centred in the
        // contents; an ampersand marks a shortcut, which they underline.
        const QString styleName = style()->name();
        const bool common = styleName.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0
            || styleName.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
        if (common && isOneSimpleLine(caption) && !caption.contains(u'&'))
            m_plainCaption = PlainLine::layOut(m_plainCaptionFont, caption);
    }
    return m_plainCaption ? &*m_plainCaption : nullptr;
}

void CommandButton::paintEvent(QPaintEvent* event)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const PlainLine* caption = option.icon.isNull() && !(option.features & QStyleOptionButton::HasMenu)
            && (option.state & QStyle::State_Enabled) && option.direction == Qt::LeftToRight
        ? plainCaption()
        : nullptr;
    QPainter painter(this);
    if (!caption || painter.deviceTransform().type() > QTransform::TxTranslate) {
        painter.end();
        QPushButton::paintEvent(event);
        return;
    }
    // As QPushButton paints, with the caption drawn as QPainter::drawText centres one
    // line in the contents: the bevel, the caption, the focus frame.
    QStyle* const look = style();
    look->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    const QRectF box = look->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const qreal width = caption->naturalTextWidth();
    const qreal height = caption->glyphRun().rawFont().ascent() + caption->glyphRun().rawFont().descent();
    const QRectF bounds(box.x() + (box.width() - width) / 2, box.y() + (box.height() - height) / 2, width, height);
    const bool clipped = !box.contains(bounds);
    if (clipped) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    painter.setPen(QPen(option.palette.brush(QPalette::ButtonText), painter.pen().widthF()));
    caption->draw(painter, QPointF(box.x() + (box.width() - caption->advance()) / 2, bounds.y()));
    if (clipped)
        painter.restore();
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = look->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        look->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// ---------------------------------------------------------------------------------------

Frame::Frame(QWidget* parent, const QString& caption)
    : QWidget(parent)
    , m_caption(caption)
    , m_back(systemColor(SystemColor::ButtonFace))
    , m_fore(systemColor(SystemColor::ButtonText))
{
}

void Frame::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void Frame::setBorder(bool on)
{
    m_border = on;
    update();
}

void Frame::setBackColor(const QColor& color)
{
    m_back = color;
    update();
}

void Frame::setForeColor(const QColor& color)
{
    m_fore = color;
    update();
}

void Frame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_back);
    const QFontMetrics metrics(font());
    const int captionHeight = m_caption.isEmpty() ? 0 : metrics.height();
    if (m_border) {
        // An etched line: dark, with a light one beside it.
        const QRect box = rect().adjusted(0, captionHeight / 2, -2, -2);
        painter.setPen(m_back.darker(200));
        painter.drawRect(box);
        painter.setPen(m_back.lighter(200));
        painter.drawRect(box.translated(1, 1));
    }
    if (!m_caption.isEmpty()) {
        constexpr int CaptionIndent = 6;
        const int textWidth = metrics.horizontalAdvance(m_caption);
        const QRect textRect(CaptionIndent, 0, textWidth + 4, captionHeight);
        painter.fillRect(textRect, m_back);
        painter.setPen(m_fore);
        painter.setFont(font());
        painter.drawText(textRect, Qt::AlignCenter, m_caption);
    }
}

} // namespace forms
