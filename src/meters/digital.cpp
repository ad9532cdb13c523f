// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/digital.h"

#include "meters/meter_accessible.h"
#include "meters/panel_style.h"
#include "platform/colour_names.h"
#include "platform/numbers.h"

namespace {

// As designed; the container gives the control its own place and size.
constexpr int DesignWidth = 2145;
constexpr int DesignHeight = 300;

constexpr int LedPitch = 120;
constexpr int LedWidth = 135;
constexpr int LedHeight = 255;

using forms::colours::Black;
using forms::colours::Green;
using forms::colours::Maroon;
using forms::colours::Red;
using forms::colours::Yellow;

} // namespace

QColor ctlDigital::ledColor(int index)
{
    if (index <= 5)
        return Green;
    if (index <= 8)
        return Yellow;
    return Red;
}

ctlDigital::ctlDigital(QWidget* parent)
    : QWidget(parent)
    , m_speedText(QStringLiteral("0"))
{
    meters::installMeterAccessibility();
    setFont(forms::defaultFont());
    forms::Move(*this, 0, 0, DesignWidth, DesignHeight);
    m_ledColor[1] = forms::systemColor(forms::SystemColor::ButtonText);
    for (int i = 2; i <= LedCount; ++i)
        m_ledColor[i] = Black;
}

void ctlDigital::setVisible(bool visible)
{
    // Made before the bar is shown, so they are shown with it.
    if (visible)
        buildElements();
    QWidget::setVisible(visible);
}

forms::PictureBox& ctlDigital::picLED(int index)
{
    buildElements();
    return m_picLED(index);
}

forms::TextBox& ctlDigital::txtSpeedval()
{
    buildElements();
    return *m_txtSpeedval;
}

forms::Label& ctlDigital::Label1()
{
    buildElements();
    return *m_Label1;
}

void ctlDigital::buildElements()
{
    if (hasElements())
        return;
    for (int i = 1; i <= LedCount; ++i) {
        auto* led = new forms::PictureBox(this);
        forms::Move(*led, LedPitch * (i - 1), 0, LedWidth, LedHeight);
        m_picLED.set(i, led);
    }
    // Below the visible height, never seen: the target of the darkening when all go out.
    auto* spare = new forms::PictureBox(this);
    forms::Move(*spare, 1140, 420, 135, 375);
    m_picLED.set(0, spare);
    for (int i = 0; i <= LedCount; ++i) {
        if (m_ledColor[i])
            m_picLED(i).setBackColor(*m_ledColor[i]);
    }

    m_txtSpeedval = new forms::TextBox(this, m_speedText);
    forms::Move(*m_txtSpeedval, 1200, 0, 555, 285);
    m_txtSpeedval->setAlignment(forms::Alignment::Center);
    m_txtSpeedval->setForeColor(Yellow);
    m_txtSpeedval->setBackColor(Maroon);
    // Made after the box, so that it goes after it.
    auto* panelStyle = new meters::PanelStyle();
    panelStyle->setParent(this);
    m_txtSpeedval->setStyle(panelStyle);

    m_Label1 = new forms::Label(this);
    forms::Move(*m_Label1, 1710, 0, 480, 255);
    m_Label1->setForeColor(Yellow);
    // Yellow cannot be read on a light desktop's face colour.
    m_Label1->setBackColor(forms::readableBackgroundFor({Yellow}, m_Label1->BackColor()));
    m_Label1->setBorder(true);
    m_Label1->setFont(forms::Font(QStringLiteral("MS Sans Serif"), 8.25, true));
    m_Label1->setAutoSize(true);
    m_Label1->setCaption(QStringLiteral("Kb/s"));
    forms::lowerLightweightControls(*this);
    Q_EMIT elementsBuilt();
}

void ctlDigital::showLed(int index, const QColor& color)
{
    auto& kept = m_ledColor[index];
    if (kept == color)
        return;
    kept = color;
    if (hasElements())
        m_picLED(index).setBackColor(color);
}

void ctlDigital::setMaxVal(double value)
{
    setMaxVal(forms::CLng(value));
}

void ctlDigital::setCurrentValue(double value)
{
    m_value = forms::CLng(value);
    if (m_value > m_fullScale)
        m_value = m_fullScale;
    const double ledStep = m_fullScale / 10.0;
    if (ledStep == 0)
        throw forms::DivisionByZero("Division by zero");
    const std::uint8_t lit = forms::CByte(m_value / ledStep);
    // Only a negative full scale gets here; there is no LED beyond the tenth to light.
    if (lit > LedCount)
        throw forms::Overflow("more LEDs than the bar has");

    if (lit < m_litCount) {
        // From n itself: LED n goes dark here and is lit again just below.
        for (int i = lit; i <= m_litCount; ++i)
            showLed(i, Black);
    }
    for (int i = 1; i <= lit; ++i)
        showLed(i, ledColor(i));
    const bool changed = lit != m_litCount;
    m_litCount = lit;
    if (changed)
        meters::meterChanged(*this);
}

void ctlDigital::setTxtSpeed(const QString& text)
{
    const bool changed = text != m_speedText;
    m_speedText = text;
    if (hasElements())
        m_txtSpeedval->setText(text);
    if (changed)
        meters::meterChanged(*this);
}
