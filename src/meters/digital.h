// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The LED bar meter: ten lamps lit green, yellow and red by position for a value against
// its full scale, with the rate as text beside them.

#include "platform/forms.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class ctlDigital final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ctlDigital)

public:
    static constexpr int LedCount = 10;

    explicit ctlDigital(QWidget* parent = nullptr);

    // The LEDs, text box and label are made when the bar is first shown: a window on
    // speedometers never shows them, and a text box costs a font face of its own.
    void setVisible(bool visible) override;
    bool hasElements() const { return m_txtSpeedval != nullptr; }

    // Full scale in kB/s; 0 until the container writes it. The LEDs do not change.
    std::int32_t MaxVal() const { return m_fullScale; }
    void setMaxVal(std::int32_t value) { m_fullScale = value; }
    // Rounded half to even; forms::Overflow beyond 32 bits.
    void setMaxVal(double value);

    // Stores the value rounded half to even and limited to the full scale, then lights
    // LEDs 1..n for n = value / (full scale / 10), rounded half to even. Throws
    // forms::DivisionByZero for a full scale of 0 and forms::Overflow when n rounds below
    // 0 (or beyond the ten LEDs); the value stays stored, the LEDs and LitCount as they were.
    double CurrentValue() const { return m_value; }
    void setCurrentValue(double value);

    // Shows the text; reading gives the empty text.
    QString txtSpeed() const { return {}; }
    void setTxtSpeed(const QString& text);
    // What the text box shows.
    QString shownText() const { return m_speedText; }

    std::uint8_t LitCount() const { return m_litCount; }

    // The elements, for the container's tests to look at; made if they were not yet.
    forms::PictureBox& picLED(int index);
    forms::TextBox& txtSpeedval();
    forms::Label& Label1();

    // The colour LED i shows when lit.
    static QColor ledColor(int index);

Q_SIGNALS:
    // The elements were just made (hidden, if the bar is).
    void elementsBuilt();

private:
    void buildElements();
    void showLed(int index, const QColor& color);

    // What the elements show, kept before they are made. LED 0 keeps the picture box's
    // own colour until the first darkening of every LED reaches it.
    std::array<std::optional<QColor>, LedCount + 1> m_ledColor;
    QString m_speedText;

    forms::ControlArray<forms::PictureBox> m_picLED;
    forms::TextBox* m_txtSpeedval = nullptr;
    forms::Label* m_Label1 = nullptr;

    std::int32_t m_fullScale = 0;
    std::int32_t m_value = 0;
    std::uint8_t m_litCount = 0;
};
