// SPDX-License-Identifier: GPL-3.0-or-later
// What the forms toolkit tells a screen reader of forms, frames and lines.

#include "platform/forms.h"

#include <QAccessible>
#include <QAccessibleInterface>

#include <gtest/gtest.h>

namespace {

// Creates forms, a frame and a line, then asks Qt's accessibility layer which role and name it
// would report for them. The tests allocate the widgets with new and delete none themselves;
// TearDown clears the forms after each test, even when an ASSERT has left the body early.
class FormsAccessible : public ::testing::Test
{
protected:
    void TearDown() override { forms::deleteAllForms(); }
};

TEST_F(FormsAccessible, AFormIsAWindowOrADialogNamedByItsCaption)
{
    struct Case
    {
        forms::FormBorder border;
        QAccessible::Role role;
    };
    // Only the fixed dialog border is expected to read as a Dialog; a sizable tool window and a
    // form with no border both read as a Window.
    for (const Case& c : {Case{forms::FormBorder::SizableToolWindow, QAccessible::Window},
                          Case{forms::FormBorder::None, QAccessible::Window},
                          Case{forms::FormBorder::FixedDialog, QAccessible::Dialog}}) {
        SCOPED_TRACE(static_cast<int>(c.border));
        auto* form = new forms::Form(c.border);
        form->setCaption(QStringLiteral("198.51.100.7 By Quorrin"));
        // Qt keeps the returned interface in its own cache, so the test must not delete it.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(form);
        // A null interface has to end the test here, because the next lines dereference it.
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), c.role);
        EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("198.51.100.7 By Quorrin"));
    }
}

TEST_F(FormsAccessible, AFrameIsAGroupNamedByItsCaptionAndALineASeparator)
{
    auto* form = new forms::Form();
    auto* frame = new forms::Frame(form, QStringLiteral("Scale settings"));
    auto* line = new forms::Line(form, 0, 0, 100, 0);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(frame);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Scale settings"));
    QAccessibleInterface* separator = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->role(), QAccessible::Separator);
}

} // namespace
