// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The analog speedometer: a needle over a dial, a readout, the unit and three scale
// labels. Its container writes the full scale, the needle value, the readout and the
// caption; the control places the needle and writes the scale labels.
//
// The control paints everything itself, bottom to top: the dial, the needle, then its
// texts, and repaints only what changed. The needle keeps a hidden line control for its
// ends; the texts are plain values. A needle or a text that moved as a widget of its own
// repainted the dial and every label beneath it twice a second.

#include "meters/dial_text.h"
#include "platform/forms.h"

#include <QWidget>

#include <array>
#include <cstdint>

namespace meters {
class Dial;
}

class ctlSpeedometer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ctlSpeedometer)

public:
    // The dial is shared by all the speedometers and must outlive them.
    explicit ctlSpeedometer(meters::Dial& dial, QWidget* parent = nullptr);

    // Full scale in kB/s; the scale labels follow, the needle stays where it is.
    std::int32_t MaxValue() const { return static_cast<std::int32_t>(m_fullScale); }
    void setMaxValue(std::int32_t value);
    // Rounded half to even (12.5 gives 12); forms::Overflow beyond 32 bits.
    void setMaxValue(double value);

    // The needle value, limited from above to the full scale, never from below. A full
    // scale of 0 throws forms::DivisionByZero with the value stored and the needle unmoved.
    double ActiveSpeed_line() const { return m_needleValue; }
    void setActiveSpeed_line(double value);

    QString NumericSpeed() const { return m_readout; }
    void setNumericSpeed(const QString& text);

    QString SpeedometerCaption() const;
    void setSpeedometerCaption(const QString& text);

    // The needle angle in radians for value p on full scale q: four linear pieces that
    // jump at one ninth, one half and three quarters of the scale.
    static double NeedleAngle(double p, double q);

    std::int16_t NeedleRadius() const { return m_needleRadius; }

    // The elements, for the container's tests and the screen readers to look at.
    const forms::Line& lineSpeed() const { return *m_lineSpeed; }
    const meters::DialText& lblSpeed() const { return m_lblSpeed; }
    const meters::DialText& lblBits() const { return m_lblBits; }
    // 1 to 3.
    const meters::DialText& lbSpeedoVal(int index) const { return m_lbSpeedoVal.at(index - 1); }
    const meters::DialText& lblSpeedoCaption() const { return m_lblSpeedoCaption; }
    // Where the dial picture lies, in pixels.
    static QRect dialRect();

Q_SIGNALS:
    // A button went down over the dial, the unit, a scale label or the background; the
    // arguments are in the element's own twips.
    void MouseDown(qint16& Button, qint16& Shift, float& X, float& Y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void MoveNeedle(double angle);
    void UpdateScaleLabels(std::int32_t fullScale);
    bool showCaption(meters::DialText& text, const QString& caption);
    std::array<meters::DialText*, 6> texts();

    meters::Dial& m_dial;
    forms::Line* m_lineSpeed = nullptr;
    meters::DialText m_lblSpeed;
    meters::DialText m_lblBits;
    std::array<meters::DialText, 3> m_lbSpeedoVal;
    meters::DialText m_lblSpeedoCaption;

    double m_fullScale = 0;
    double m_needleValue = 0;
    QString m_readout;
    std::int16_t m_needleRadius = 0;
};
