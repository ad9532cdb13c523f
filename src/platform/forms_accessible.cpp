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

// A text box is read as the editable text it is, by the captions that are its buddies, with
// its value whether it draws its text itself or its QLineEdit holds it. The edit is the
// box's part, not a child of its own; its text and caret are read through the box.
class AccessibleTextBox final : public QAccessibleWidget
{
public:
    explicit AccessibleTextBox(TextBox* box)
        : QAccessibleWidget(box, QAccessible::EditableText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box().Text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.selectableText = true;
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface || type == QAccessible::EditableTextInterface) {
            QAccessibleInterface* edit = editInterface();
            return edit ? edit->interface_cast(type) : nullptr;
        }
        return QAccessibleWidget::interface_cast(type);
    }

private:
    TextBox& box() const { return *static_cast<TextBox*>(widget()); }
    // Made at the hand-over, which a listening reader brings about.
    QAccessibleInterface* editInterface() const
    {
        QLineEdit* edit = box().holdingEdit();
        return edit ? QAccessible::queryAccessibleInterface(edit) : nullptr;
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
    if (className == QLatin1String(TextBox::staticMetaObject.className()))
        return new AccessibleTextBox(static_cast<TextBox*>(object));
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
