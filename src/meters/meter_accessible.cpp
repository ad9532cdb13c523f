// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/meter_accessible.h"

#include "meters/digital.h"
#include "meters/speedometer.h"
#include "platform/forms_accessible.h"
#include "platform/numbers.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace meters {
namespace {

// The rates are kilobytes (1024 bytes) a second; the drawn unit, "Kb/s", would be read
// as kilobits.
QString withUnit(const QString& shown)
{
    return shown + QStringLiteral(" kB/s");
}

// A meter is one object to a reader: a progress bar (the role AT-SPI readers know for a
// value within a range that the user does not set) with no children of its own.
class AccessibleMeter : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit AccessibleMeter(QWidget* meter)
        : QAccessibleWidget(meter, QAccessible::ProgressBar)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.focusable = false;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            return name();
        case QAccessible::Value:
            return withUnit(shown());
        case QAccessible::Description:
            // What AT-SPI readers get of the value with its unit.
            return description();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // Read only: the sampling loop sets the value.
    void setCurrentValue(const QVariant&) override { }
    QVariant currentValue() const override { return forms::Val(shown()); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

protected:
    // The rate as the meter shows it, without the unit.
    virtual QString shown() const = 0;
    virtual QString name() const { return {}; }
    virtual QString description() const { return withUnit(shown()); }
};

class AccessibleSpeedometer final : public AccessibleMeter
{
public:
    explicit AccessibleSpeedometer(ctlSpeedometer* meter)
        : AccessibleMeter(meter)
    {
    }

    // The readout, the dial's labels and the needle are painted by the meter itself.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QVariant maximumValue() const override { return double(meter().MaxValue()); }

private:
    const ctlSpeedometer& meter() const { return *static_cast<const ctlSpeedometer*>(widget()); }
    QString shown() const override { return meter().lblSpeed().Caption(); }
    // The caption the dial shows; "." until the window gives it one.
    QString name() const override
    {
        const QString caption = meter().SpeedometerCaption();
        return caption == QLatin1String(".") ? QString() : caption;
    }
};

class AccessibleLedBar final : public AccessibleMeter
{
public:
    explicit AccessibleLedBar(ctlDigital* meter)
        : AccessibleMeter(meter)
    {
    }

    // The lamps are told as a count; the text box and the unit stay.
    int childCount() const override { return static_cast<int>(elements().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> kept = elements();
        if (index < 0 || index >= kept.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(kept.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        return static_cast<int>(elements().indexOf(qobject_cast<QWidget*>(child->object())));
    }

    QVariant maximumValue() const override { return double(meter().MaxVal()); }

private:
    const ctlDigital& meter() const { return *static_cast<const ctlDigital*>(widget()); }
    QList<QWidget*> elements() const
    {
        QList<QWidget*> kept;
        for (QWidget* element : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!qobject_cast<forms::PictureBox*>(element))
                kept.append(element);
        }
        return kept;
    }
    QString shown() const override { return meter().shownText(); }
    QString description() const override
    {
        return QStringLiteral("%1, %2 of %3 lit")
            .arg(withUnit(shown()))
            .arg(meter().LitCount())
            .arg(ctlDigital::LedCount);
    }
};

QAccessibleInterface* meterFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(ctlSpeedometer::staticMetaObject.className()))
        return new AccessibleSpeedometer(static_cast<ctlSpeedometer*>(object));
    if (className == QLatin1String(ctlDigital::staticMetaObject.className()))
        return new AccessibleLedBar(static_cast<ctlDigital*>(object));
    return nullptr;
}

} // namespace

void installMeterAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(meterFactory);
        return true;
    }();
    (void)installed;
}

void meterChanged(QWidget& meter)
{
    if (!forms::accessibilityActive())
        return;
    QAccessibleInterface* meterInterface = QAccessible::queryAccessibleInterface(&meter);
    QAccessibleValueInterface* value = meterInterface ? meterInterface->valueInterface() : nullptr;
    if (!value)
        return;
    // The text first: a reader that caches it has the new one when it hears of the value.
    QAccessibleEvent described(&meter, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    QAccessibleValueChangeEvent changed(&meter, value->currentValue());
    QAccessible::updateAccessibility(&changed);
}

void meterRenamed(QWidget& meter)
{
    if (!forms::accessibilityActive())
        return;
    QAccessibleEvent renamed(&meter, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
}

} // namespace meters
