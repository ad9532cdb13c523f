// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms_accessible.h"

#include "platform/forms.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace forms {
namespace {

class AccessibleFrame final : public QAccessibleWidget
{
public:
    explicit AccessibleFrame(Frame* frame)
        : QAccessibleWidget(frame, QAccessible::Grouping)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const Frame*>(widget())->Caption();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks with the class names of the object's classes, the most derived first.
QAccessibleInterface* formsFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(Form::staticMetaObject.className())) {
        auto* form = static_cast<Form*>(object);
        const bool dialog = form->borderStyle() == FormBorder::FixedDialog;
        return new QAccessibleWidget(form, dialog ? QAccessible::Dialog : QAccessible::Window);
    }
    if (className == QLatin1String(Frame::staticMetaObject.className()))
        return new AccessibleFrame(static_cast<Frame*>(object));
    if (className == QLatin1String(Line::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<Line*>(object), QAccessible::Separator);
    return nullptr;
}

} // namespace

void installAccessibleForms()
{
    static const bool installed = [] {
        QAccessible::installFactory(formsFactory);
        return true;
    }();
    (void)installed;
}

bool accessibilityActive()
{
    return QAccessible::isActive();
}

} // namespace forms
