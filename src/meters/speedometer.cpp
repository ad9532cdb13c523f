// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/speedometer.h"

#include "meters/dial.h"
#include "meters/meter_accessible.h"
#include "platform/numbers.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

using forms::RGB;

// The control's one size, in twips; any other size asked for snaps back to it.
constexpr int ControlWidth = 1815;
constexpr int ControlHeight = 1770;

// Fifteen significant digits, as the needle arithmetic has always used.
constexpr double Pi = 3.14159265358979;

// The needle as designed: it lies flat, tip left of the pivot (X2, Y2) = (900, 910).
constexpr float NeedleX1 = 300;
constexpr float NeedleY1 = 910;
constexpr float NeedleX2 = 900;
constexpr float NeedleY2 = 910;
constexpr int NeedleWidth = 2;

const QColor BackColor = RGB(192, 192, 192);
const QColor Yellow = RGB(255, 255, 0);
const QColor White = RGB(255, 255, 255);

forms::Label* makeLabel(QWidget* parent, const QString& text, int left, int top, int width, int height,
                        forms::Alignment alignment, const QColor& color, const QFont& font)
{
    auto* label = new forms::Label(parent, text);
    forms::Move(*label, left, top, width, height);
    label->setAlignment(alignment);
    label->setTransparent(true);
    label->setForeColor(color);
    label->setFont(font);
    return label;
}

} // namespace

ctlSpeedometer::ctlSpeedometer(meters::Dial& dial, QWidget* parent)
    : QWidget(parent)
    , m_dial(dial)
{
    meters::installMeterAccessibility();
    setFont(forms::defaultFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, BackColor);
    setPalette(p);
    // The paint covers every pixel: the grey with the dial over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(forms::TwipsToPixels(ControlWidth), forms::TwipsToPixels(ControlHeight));

    // Made bottom to top: the dial beneath everything, the needle above it, then the labels.
    m_ImgMeter = new forms::Image(this);
    forms::Move(*m_ImgMeter, 0, 0, 1845, 1800);
    m_ImgMeter->setPicture(m_dial.picture());

    m_lineSpeed = new forms::Line(this, NeedleX1, NeedleY1, NeedleX2, NeedleY2);
    m_lineSpeed->setBorderColor(Yellow);
    m_lineSpeed->setBorderWidth(NeedleWidth);

    const QFont times = forms::Font(QStringLiteral("Times New Roman"), 8.25);
    const QFont arial = forms::Font(QStringLiteral("Arial"), 8.25);
    const QFont msSerif = forms::Font(QStringLiteral("MS Serif"), 6.75);
    m_lblSpeed = makeLabel(this, QStringLiteral("0"), 660, 1200, 555, 255, forms::Alignment::Center, Yellow, times);
    m_lblSpeed->setBorder(true);
    m_lblBits = makeLabel(this, QStringLiteral("Kb/s"), 720, 1440, 435, 315, forms::Alignment::Center, White, arial);
    m_lbSpeedoVal.set(1,
                      makeLabel(this, QStringLiteral("0"), 480, 660, 315, 255, forms::Alignment::Left, White, msSerif));
    m_lbSpeedoVal.set(
        2, makeLabel(this, QStringLiteral("0"), 720, 420, 375, 255, forms::Alignment::Right, White, msSerif));
    m_lbSpeedoVal.set(
        3, makeLabel(this, QStringLiteral("0"), 1140, 900, 315, 255, forms::Alignment::Right, White, msSerif));
    m_lblSpeedoCaption
        = makeLabel(this, QStringLiteral("Speedometer"), 480, 600, 975, 255, forms::Alignment::Center, White, msSerif);

    // The readout and the caption keep their presses to themselves.
    connect(m_ImgMeter, &forms::Image::MouseDown, this, &ctlSpeedometer::forwardMouseDown);
    connect(m_lblBits, &forms::Label::MouseDown, this, &ctlSpeedometer::forwardMouseDown);
    for (int i = 1; i <= 3; ++i)
        connect(&m_lbSpeedoVal(i), &forms::Label::MouseDown, this, &ctlSpeedometer::forwardMouseDown);

    // Painted by this control; see paintEvent.
    for (QWidget* element : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        element->hide();

    m_fullScale = 100;
    m_lblSpeedoCaption->setCaption(QStringLiteral("."));
    m_needleRadius = forms::CInt(static_cast<double>(m_lineSpeed->X2() - m_lineSpeed->X1()));
    m_lblSpeed->setCaption(QStringLiteral("0"));
}

void ctlSpeedometer::showCaption(forms::Label& label, const QString& text)
{
    if (label.Caption() == text)
        return;
    label.setCaption(text);
    update(label.geometry());
}

void ctlSpeedometer::setMaxValue(std::int32_t value)
{
    m_fullScale = value;
    UpdateScaleLabels(value);
}

void ctlSpeedometer::setMaxValue(double value)
{
    setMaxValue(forms::CLng(value));
}

void ctlSpeedometer::setActiveSpeed_line(double value)
{
    m_needleValue = value <= m_fullScale ? value : m_fullScale;
    MoveNeedle(NeedleAngle(m_needleValue, m_fullScale));
}

void ctlSpeedometer::setNumericSpeed(const QString& text)
{
    m_readout = text;
    if (m_lblSpeed->Caption() == text)
        return;
    showCaption(*m_lblSpeed, text);
    meters::meterChanged(*this);
}

QString ctlSpeedometer::SpeedometerCaption() const
{
    return m_lblSpeedoCaption->Caption();
}

void ctlSpeedometer::setSpeedometerCaption(const QString& text)
{
    if (m_lblSpeedoCaption->Caption() == text)
        return;
    showCaption(*m_lblSpeedoCaption, text);
    meters::meterRenamed(*this);
}

double ctlSpeedometer::NeedleAngle(double p, double q)
{
    if (q == 0)
        throw forms::DivisionByZero("Division by zero");
    if (p > q)
        p = q;
    const double r = p / q;
    if (p > q / 2) {
        if (p > q * 3 / 4)
            return Pi * r + (Pi / 4) * (0.75 + 0.2);
        return Pi * r + (Pi / 4) * 0.75;
    }
    if (p < q / 9)
        return Pi * r - Pi / 4;
    return Pi * r - (Pi / 4) * 0.75;
}

void ctlSpeedometer::MoveNeedle(double angle)
{
    const double x2 = m_lineSpeed->X2();
    const double y2 = m_lineSpeed->Y2();
    const float x1 = static_cast<float>(x2 - m_needleRadius * std::cos(angle));
    const float y1 = static_cast<float>(y2 - m_needleRadius * std::sin(angle));
    if (x1 == m_lineSpeed->X1() && y1 == m_lineSpeed->Y1())
        return;
    // The hidden line still keeps its bounding box as its geometry: where it was and
    // where it goes are what needs painting.
    update(m_lineSpeed->geometry());
    m_lineSpeed->setEnds(x1, y1, m_lineSpeed->X2(), m_lineSpeed->Y2());
    update(m_lineSpeed->geometry());
}

void ctlSpeedometer::UpdateScaleLabels(std::int32_t fullScale)
{
    const double m = fullScale;
    showCaption(m_lbSpeedoVal(1), forms::NumText(forms::RoundHalfEven(m / 4, 1)));
    showCaption(m_lbSpeedoVal(2), forms::NumText(forms::RoundHalfEven(m / 2, 1)));
    showCaption(m_lbSpeedoVal(3), forms::NumText(forms::RoundHalfEven(m / 4 * 3, 1)));
}

void ctlSpeedometer::paintEvent(QPaintEvent* event)
{
    // What needs painting is often a few small pieces (the readout, where the needle was
    // and where it is): an element in the box around them but in none of them is left alone.
    const QRegion& exposed = event->region();
    QPainter painter(this);

    // The grey beneath and the dial, from one opaque picture that every speedometer shares.
    painter.drawPixmap(0, 0, m_dial.face(size(), devicePixelRatioF(), BackColor)); // clipped to what is exposed

    if (exposed.intersects(m_lineSpeed->geometry())) {
        const forms::Line& line = *m_lineSpeed;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(line.BorderColor(), line.BorderWidth(), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(line.X1() / forms::TwipsPerPixel, line.Y1() / forms::TwipsPerPixel),
                         QPointF(line.X2() / forms::TwipsPerPixel, line.Y2() / forms::TwipsPerPixel));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    // The labels lie above the needle, in the order they were made.
    drawLabel(painter, *m_lblSpeed, exposed);
    drawLabel(painter, *m_lblBits, exposed);
    for (int i = 1; i <= 3; ++i)
        drawLabel(painter, m_lbSpeedoVal(i), exposed);
    drawLabel(painter, *m_lblSpeedoCaption, exposed);
}

void ctlSpeedometer::drawLabel(QPainter& painter, forms::Label& label, const QRegion& exposed)
{
    const QRect box = label.geometry();
    if (!exposed.intersects(box))
        return;
    // Only a part of the label is repainted, as where the readout's box touches the unit
    // beneath it: the label may leave no pixel there.
    const bool whole = std::any_of(exposed.begin(), exposed.end(), [&box](const QRect& r) { return r.contains(box); });
    if (!whole && !exposed.intersects(label.paintedRect().translated(box.topLeft())))
        return;
    painter.save();
    painter.setClipRect(box);
    painter.translate(box.topLeft());
    label.paintInto(painter);
    painter.restore();
}

// The topmost element under a point, as the mouse would have found it; the needle takes
// no presses.
QWidget* ctlSpeedometer::elementAt(const QPoint& at) const
{
    QWidget* const elements[] = {m_lblSpeedoCaption, &m_lbSpeedoVal(3), &m_lbSpeedoVal(2), &m_lbSpeedoVal(1),
                                 m_lblBits,          m_lblSpeed,        m_ImgMeter};
    for (QWidget* element : elements) {
        if (element->geometry().contains(at))
            return element;
    }
    return nullptr;
}

void ctlSpeedometer::forwardMouseDown(qint16& Button, qint16& Shift, float& X, float& Y)
{
    Q_EMIT MouseDown(Button, Shift, X, Y);
}

void ctlSpeedometer::mousePressEvent(QMouseEvent* event)
{
    // The element under the press takes it in its own coordinates, as if it were shown.
    if (QWidget* element = elementAt(event->position().toPoint())) {
        QMouseEvent pressed(event->type(), event->position() - element->pos(), event->scenePosition(),
                            event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                            event->pointingDevice());
        QCoreApplication::sendEvent(element, &pressed);
        event->setAccepted(pressed.isAccepted());
        return;
    }
    qint16 button = 0;
    if (event->button() == Qt::LeftButton)
        button = 1;
    else if (event->button() == Qt::RightButton)
        button = 2;
    else if (event->button() == Qt::MiddleButton)
        button = 4;
    qint16 shift = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        shift |= 1;
    if (event->modifiers() & Qt::ControlModifier)
        shift |= 2;
    if (event->modifiers() & Qt::AltModifier)
        shift |= 4;
    float x = static_cast<float>(forms::PixelsToTwips(event->position().x()));
    float y = static_cast<float>(forms::PixelsToTwips(event->position().y()));
    Q_EMIT MouseDown(button, shift, x, y);
}
