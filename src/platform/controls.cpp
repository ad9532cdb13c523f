// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include "platform/colours.h"
#include "platform/control_helpers.h"
#include "platform/forms_accessible.h"
#include "platform/label.h"
#include "platform/twips.h"

#include <QAccessibleInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>

#include <utility>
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

// The box's own QLineEdit: what it is told of the focus goes to the box as well.
class TextBox::Edit final : public QLineEdit
{
public:
    explicit Edit(TextBox* box)
        : QLineEdit(box)
        , m_box(*box)
    {
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        // A reader names what has the focus; the box's name is its captions'.
        m_box.nameEditForReaders();
        QLineEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        // Not while the box lets go of it as it goes.
        if (m_box.m_edit == this)
            m_box.editLostFocus(*event);
    }

private:
    TextBox& m_box;
};

TextBox::TextBox(QWidget* parent, const QString& text)
    : QWidget(parent)
{
    // As QLineEdit is set up, for everything the box shows before it has one.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    installAccessibleForms();
    QAccessible::installActivationObserver(this);
    m_readerListening = QAccessible::isActive();
    setText(text);
}

TextBox::~TextBox()
{
    QAccessible::removeActivationObserver(this);
    delete std::exchange(m_edit, nullptr);
}

QString TextBox::Text() const
{
    return m_handedOver ? m_edit->text() : m_text;
}

QLineEdit* TextBox::holdingEdit() const
{
    return m_handedOver ? m_edit : nullptr;
}

QLineEdit& TextBox::edit()
{
    handOver();
    return *m_edit;
}

bool TextBox::mayKeep(const QString& text) const
{
    // What the box's own line cannot show as QLineEdit does: a caret, a selection, a
    // placeholder, a mask, side buttons, a style sheet's look, other scripts and
    // directions, and blanks at the ends, which QLineEdit counts its own way; nor where
    // the application gives QLineEdit a palette or a font of its own.
    if (hasFocus() || m_readerListening || layoutDirection() != Qt::LeftToRight || style()->inherits("QStyleSheetStyle")
        || !QApplication::palette("QLineEdit").isCopyOf(QApplication::palette())
        || QApplication::font("QLineEdit") != QApplication::font())
        return false;
    if (m_edit
        && (m_edit->hasSelectedText() || m_edit->echoMode() != QLineEdit::Normal || !m_edit->inputMask().isEmpty()
            || !m_edit->placeholderText().isEmpty() || !m_edit->actions().isEmpty()))
        return false;
    return text.isEmpty() || (isOneSimpleLine(text) && !text.front().isSpace() && !text.back().isSpace());
}

void TextBox::setText(const QString& text)
{
    if (mayKeep(text)) {
        if (m_handedOver || text != m_text)
            update();
        m_text = text;
        if (m_handedOver) {
            m_handedOver = false;
            // Hidden, it takes no focus of its own: the box takes it and hands over again.
            setFocusProxy(nullptr);
            m_edit->hide();
        }
        return;
    }
    m_text = text;
    if (m_handedOver)
        m_edit->setText(text);
    else
        handOver();
}

void TextBox::handOver(Qt::FocusReason reason)
{
    if (m_handedOver)
        return;
    m_handedOver = true;
    if (!m_edit) {
        m_edit = new Edit(this);
        m_edit->setAlignment(m_alignment);
        QStyle* const look = style();
        if (look != QApplication::style() && !look->inherits("QStyleSheetStyle"))
            m_edit->setStyle(look);
        m_edit->setGeometry(rect());
    }
    m_edit->setText(m_text);
    m_edit->show();
    // A widget made or shown late is not where the box is in the focus chain; the edit
    // goes right after the box, which stays where it is once the edit is its proxy.
    QWidget::setTabOrder(this, m_edit);
    if (QApplication::focusWidget() == this)
        m_edit->setFocus(reason);
    setFocusProxy(m_edit);
    nameEditForReaders();
}

void TextBox::nameEditForReaders()
{
    if (!m_edit || !m_readerListening)
        return;
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(this);
    if (!box)
        return;
    const QString name = box->text(QAccessible::Name);
    if (m_edit->accessibleName() != name)
        m_edit->setAccessibleName(name);
}

void TextBox::accessibilityActiveChanged(bool active)
{
    // A reader reads QLineEdit's text, caret and selection.
    m_readerListening = active;
    if (active) {
        handOver();
        nameEditForReaders();
    }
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
    m_alignment = qtAlignment(alignment) | Qt::AlignVCenter;
    if (m_edit)
        m_edit->setAlignment(m_alignment);
    update();
}

void TextBox::focusInEvent(QFocusEvent* event)
{
    // Only a box that holds its text takes the focus itself; the edit has it from here.
    handOver(event->reason());
    QWidget::focusInEvent(event);
}

void TextBox::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (!m_edit || QApplication::focusWidget() != m_edit)
        editLostFocus(*event);
}

void TextBox::editLostFocus(const QFocusEvent& event)
{
    // Switching to another window or opening a menu keeps the focus where it was.
    if (event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason)
        Q_EMIT LostFocus();
}

void TextBox::mousePressEvent(QMouseEvent* event)
{
    handOver(Qt::MouseFocusReason);
    if (event->button() != Qt::RightButton) {
        // QLineEdit finds the place of a press in the line as it last drew it.
        if (m_edit->isVisible())
            m_edit->repaint();
        m_edit->setCursorPosition(m_edit->cursorPositionAt(event->position().toPoint()));
    }
    event->accept();
}

void TextBox::contextMenuEvent(QContextMenuEvent* event)
{
    handOver(Qt::MouseFocusReason);
    // The edit lies over the box at the same place: the event's position is its own.
    QCoreApplication::sendEvent(m_edit, event);
}

void TextBox::dragEnterEvent(QDragEnterEvent* event)
{
    handOver();
    // The drag moves on over the edit, which takes the drop.
    QCoreApplication::sendEvent(m_edit, event);
}

void TextBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_edit)
        m_edit->setGeometry(rect());
}

void TextBox::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The edit takes the box's font and palette as any child does, but not its style.
    if (event->type() == QEvent::StyleChange && m_edit) {
        QStyle* const look = style();
        if (!look->inherits("QStyleSheetStyle"))
            m_edit->setStyle(look == QApplication::style() ? nullptr : look);
    }
}

void TextBox::paintEvent(QPaintEvent*)
{
    if (m_handedOver)
        return;
    QPainter painter(this);
    if (paintKept(painter))
        return;
    painter.end();
    handOver();
}

bool TextBox::paintKept(QPainter& painter)
{
    // As QLineEdit paints a line it shows whole, without a caret or a selection: its
    // panel, then the line clipped to the contents, a margin from the sides, centred in
    // the height of a line of its font (or of the text's ink, where that is taller), its
    // baseline where the font's is, moved to the alignment or to show the line's end.
    constexpr int HorizontalMargin = 2;
    constexpr int VerticalMargin = 1;
    // Glyph runs are drawn as a laid-out line is where the painter only moves them.
    const bool unshaped = painter.deviceTransform().type() <= QTransform::TxTranslate;
    if (!m_text.isEmpty() && !m_line.layOut(m_text, font(), TextLine::Unwrapped, unshaped))
        return false;
    QStyle* const look = style();
    // The panel's option as QLineEdit fills it, with the edit's frame and margins once
    // there is one.
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.rect = contentsRect();
    panel.lineWidth = !m_edit || m_edit->hasFrame() ? look->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this) : 0;
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    if (m_edit && m_edit->isReadOnly())
        panel.state |= QStyle::State_ReadOnly;
    panel.features = QStyleOptionFrame::None;
    const QMargins textMargins = m_edit ? m_edit->textMargins() : QMargins();
    look->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    if (m_text.isEmpty())
        return true;
    const QRect contents = look->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins);
    painter.setClipRect(contents);
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = qMax(qRound(m_line.inkBounds().height()), metrics.height());
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, m_alignment);
    int top = contents.y() + (contents.height() - lineHeight + 1) / 2;
    if (align & Qt::AlignBottom)
        top = contents.y() + contents.height() - lineHeight - VerticalMargin;
    else if (align & Qt::AlignTop)
        top = contents.y() + VerticalMargin;
    const QRect lineRect(contents.x() + HorizontalMargin, top, contents.width() - 2 * HorizontalMargin, lineHeight);

    // The caret QLineEdit keeps after its text is set stands at the end.
    const int caret = qRound(m_line.horizontalAdvance());
    const int widthUsed = qRound(m_line.naturalTextWidth()) + 1;
    if (widthUsed <= lineRect.width()) {
        if (align & Qt::AlignRight)
            m_hscroll = widthUsed - lineRect.width() + 1;
        else if (align & Qt::AlignHCenter)
            m_hscroll = (widthUsed - lineRect.width()) / 2;
        else
            m_hscroll = 0;
    } else if (caret - m_hscroll >= lineRect.width()) {
        m_hscroll = caret - lineRect.width() + 1;
    } else if (caret - m_hscroll < 0 && m_hscroll < widthUsed) {
        m_hscroll = caret;
    } else if (widthUsed - m_hscroll < lineRect.width()) {
        m_hscroll = widthUsed - lineRect.width() + 1;
    } else {
        m_hscroll = qMax(0, m_hscroll);
    }
    const QPoint origin = lineRect.topLeft() - QPoint(m_hscroll, qRound(m_line.ascent()) - metrics.ascent());
    painter.setPen(palette().text().color());
    m_line.draw(painter, origin);
    return true;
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
