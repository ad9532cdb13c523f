// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGlyphRun>
#include <QHash>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRawFont>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <vector>

namespace forms {
namespace {

struct MouseArgs
{
    qint16 button = 0;
    qint16 shift = 0;
    float x = 0;
    float y = 0;
};

MouseArgs mouseArgs(const QMouseEvent& event)
{
    constexpr qint16 LeftButton = 1;
    constexpr qint16 RightButton = 2;
    constexpr qint16 MiddleButton = 4;
    constexpr qint16 ShiftMask = 1;
    constexpr qint16 CtrlMask = 2;
    constexpr qint16 AltMask = 4;

    MouseArgs args;
    const Qt::MouseButtons buttons = event.type() == QEvent::MouseMove ? event.buttons() : event.button();
    if (buttons & Qt::LeftButton)
        args.button |= LeftButton;
    if (buttons & Qt::RightButton)
        args.button |= RightButton;
    if (buttons & Qt::MiddleButton)
        args.button |= MiddleButton;
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier)
        args.shift |= ShiftMask;
    if (mods & Qt::ControlModifier)
        args.shift |= CtrlMask;
    if (mods & Qt::AltModifier)
        args.shift |= AltMask;
    args.x = static_cast<float>(PixelsToTwips(event.position().x()));
    args.y = static_cast<float>(PixelsToTwips(event.position().y()));
    return args;
}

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

constexpr char ForeColorGiven[] = "kelparoForeColorGiven";

void setRole(QWidget& w, QPalette::ColorRole role, const QColor& color)
{
    QPalette p = w.palette();
    p.setColor(QPalette::Active, role, color);
    p.setColor(QPalette::Inactive, role, color);
    if (role != QPalette::WindowText && role != QPalette::Text && role != QPalette::ButtonText)
        p.setColor(QPalette::Disabled, role, color);
    w.setPalette(p);
}

bool isLightweight(const QObject* child)
{
    return qobject_cast<const Label*>(child) || qobject_cast<const Image*>(child) || qobject_cast<const Line*>(child);
}

// The line width QPainter lays an unwrapped text out at.
constexpr qreal UnwrappedLineWidth = 0x01000000;

// A text QPainter lays out as it stands, in one line: nothing it replaces or breaks at
// first (tabs, returns, line ends, length variants) and nothing that needs the
// bidirectional algorithm, which it skips when it only measures.
bool isOneSimpleLine(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u >= 0x0590)
            return false;
    }
    return true;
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

// ---------------------------------------------------------------------------------------

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent)
    , m_back(systemColor(SystemColor::ButtonFace))
{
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
    if (!m_picture.isNull())
        painter.drawPixmap(0, 0, m_picture);
    if (m_border) {
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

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

QPixmap LoadPicture(const QString& path)
{
    // Even with the format given, a reader that may detect it loads every image plugin.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

const QPixmap& SharedPicture(const QString& path)
{
    // Held by the application object, so that they go with it.
    class Pictures final : public QObject
    {
    public:
        using QObject::QObject;
        QHash<QString, QPixmap> byPath;
    };
    static QPointer<Pictures> pictures;
    if (!pictures)
        pictures = new Pictures(QCoreApplication::instance());
    auto found = pictures->byPath.find(path);
    if (found == pictures->byPath.end())
        found = pictures->byPath.insert(path, LoadPicture(path));
    return found.value();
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
    if (m_picture.isNull())
        return;
    QPainter painter(this);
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
    m_width = std::max(1, pixels);
    place();
}

void Line::place()
{
    const QPointF a(m_x1 / TwipsPerPixel, m_y1 / TwipsPerPixel);
    const QPointF b(m_x2 / TwipsPerPixel, m_y2 / TwipsPerPixel);
    const double margin = m_width + 1.0;
    const QRect box = QRectF(a, b).normalized().adjusted(-margin, -margin, margin, margin).toAlignedRect();
    if (box != geometry())
        setGeometry(box);
    update();
}

void Line::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, m_width, Qt::SolidLine, Qt::RoundCap));
    const QPointF origin = geometry().topLeft();
    painter.drawLine(QPointF(m_x1 / TwipsPerPixel, m_y1 / TwipsPerPixel) - origin,
                     QPointF(m_x2 / TwipsPerPixel, m_y2 / TwipsPerPixel) - origin);
}

} // namespace forms
