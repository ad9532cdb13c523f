// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/speedometer.h"

#include "meters/dial.h"
#include "meters/meter_accessible.h"
#include "platform/colour_names.h"
#include "platform/mouse_args.h"
#include "platform/numbers.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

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

// Where the dial picture lies, from the top left.
constexpr int DialWidth = 1845;
constexpr int DialHeight = 1800;

const QColor& BackColor = forms::colours::LightGrey;
using forms::colours::White;
using forms::colours::Yellow;

QFont timesFont()
{
    return forms::Font(QStringLiteral("Times New Roman"), 8.25);
}

QFont arialFont()
{
    return forms::Font(QStringLiteral("Arial"), 8.25);
}

// The scale labels' and the caption's.
QFont scaleFont()
{
    return forms::Font(QStringLiteral("MS Serif"), 6.75);
}

} // namespace

ctlSpeedometer::ctlSpeedometer(meters::Dial& dial, QWidget* parent)
    : QWidget(parent)
    , m_dial(dial)
    , m_lblSpeed(QStringLiteral("0"), 660, 1200, 555, 255, forms::Alignment::Center, Yellow, timesFont(), true)
    , m_lblBits(QStringLiteral("Kb/s"), 720, 1440, 435, 315, forms::Alignment::Center, White, arialFont())
    , m_lbSpeedoVal{meters::DialText(QStringLiteral("0"), 480, 660, 315, 255, forms::Alignment::Left, White,
                                     scaleFont()),
                    meters::DialText(QStringLiteral("0"), 720, 420, 375, 255, forms::Alignment::Right, White,
                                     scaleFont()),
                    meters::DialText(QStringLiteral("0"), 1140, 900, 315, 255, forms::Alignment::Right, White,
                                     scaleFont())}
    , m_lblSpeedoCaption(QStringLiteral("."), 480, 600, 975, 255, forms::Alignment::Center, White, scaleFont())
{
    meters::installMeterAccessibility();
    setFont(forms::defaultFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, BackColor);
    setPalette(p);
    // The paint covers every pixel: the grey with the dial over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(forms::TwipsToPixels(ControlWidth), forms::TwipsToPixels(ControlHeight));

    for (meters::DialText* text : texts())
        text->inheritFont(font());

    m_lineSpeed = new forms::Line(this, NeedleX1, NeedleY1, NeedleX2, NeedleY2);
    m_lineSpeed->setBorderColor(Yellow);
    m_lineSpeed->setBorderWidth(NeedleWidth);
    // Painted by this control; see paintEvent.
    m_lineSpeed->hide();

    m_fullScale = 100;
    m_needleRadius = forms::CInt(static_cast<double>(m_lineSpeed->X2() - m_lineSpeed->X1()));
}

std::array<meters::DialText*, 6> ctlSpeedometer::texts()
{
    // In the order they are drawn, the topmost last.
    return {&m_lblSpeed, &m_lblBits, &m_lbSpeedoVal[0], &m_lbSpeedoVal[1], &m_lbSpeedoVal[2], &m_lblSpeedoCaption};
}

QRect ctlSpeedometer::dialRect()
{
    return QRect(0, 0, forms::TwipsToPixels(DialWidth), forms::TwipsToPixels(DialHeight));
}

bool ctlSpeedometer::showCaption(meters::DialText& text, const QString& caption)
{
    if (!text.setCaption(caption))
        return false;
    update(text.geometry());
    return true;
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
    if (showCaption(m_lblSpeed, text))
        meters::meterChanged(*this);
}

QString ctlSpeedometer::SpeedometerCaption() const
{
    return m_lblSpeedoCaption.Caption();
}

void ctlSpeedometer::setSpeedometerCaption(const QString& text)
{
    if (showCaption(m_lblSpeedoCaption, text))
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
    showCaption(m_lbSpeedoVal[0], forms::NumText(forms::RoundHalfEven(m / 4, 1)));
    showCaption(m_lbSpeedoVal[1], forms::NumText(forms::RoundHalfEven(m / 2, 1)));
    showCaption(m_lbSpeedoVal[2], forms::NumText(forms::RoundHalfEven(m / 4 * 3, 1)));
}

void ctlSpeedometer::paintEvent(QPaintEvent* event)
{
    // What needs painting is often a few small pieces (the readout, where the needle was
    // and where it is): a text in the box around them but in none of them is left alone.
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

    // The texts lie above the needle.
    for (meters::DialText* text : texts()) {
        if (exposed.intersects(text->geometry()))
            text->draw(painter);
    }
}

void ctlSpeedometer::mousePressEvent(QMouseEvent* event)
{
    // The topmost element under the press takes it, in its own coordinates; the needle
    // takes none, and the readout and the caption keep theirs to themselves.
    const QPointF at = event->position();
    QPointF origin;
    const auto under = [&at](const QRect& box) { return box.contains(at.toPoint()); };
    if (under(m_lblSpeedoCaption.geometry()))
        return;
    if (auto scale = std::find_if(m_lbSpeedoVal.rbegin(), m_lbSpeedoVal.rend(),
                                  [&under](const meters::DialText& text) { return under(text.geometry()); });
        scale != m_lbSpeedoVal.rend())
        origin = scale->geometry().topLeft();
    else if (under(m_lblBits.geometry()))
        origin = m_lblBits.geometry().topLeft();
    else if (under(m_lblSpeed.geometry()))
        return;
    else if (under(dialRect()))
        origin = dialRect().topLeft();
    forms::MouseArgs args = forms::mouseArgsAt(*event, at - origin);
    Q_EMIT MouseDown(args.button, args.shift, args.x, args.y);
}
