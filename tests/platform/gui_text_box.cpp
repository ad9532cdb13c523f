// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms.h"

#include "support/artifacts.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

QImage shot(QWidget& widget, qreal ratio)
{
    QPixmap pixmap(widget.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    widget.render(&pixmap);
    return pixmap.toImage();
}

struct Look
{
    const char* what;
    forms::Alignment alignment;
    int width;
    bool bold;
};

// A text box beside a plain QLineEdit of the same font, palette, alignment and size.
struct Pair
{
    QWidget host;
    forms::TextBox box{&host};
    QLineEdit plain{&host};

    explicit Pair(const Look& look)
    {
        host.resize(400, 60);
        QFont font = forms::Font(QStringLiteral("MS Sans Serif"), 8.25, look.bold);
        box.setFont(font);
        plain.setFont(font);
        box.setAlignment(look.alignment);
        box.setForeColor(forms::RGB(255, 255, 0));
        box.setBackColor(forms::RGB(128, 0, 0));
        plain.setAlignment(box.alignment());
        plain.setPalette(box.palette());
        box.setGeometry(0, 0, look.width, 19);
        plain.setGeometry(0, 30, look.width, 19);
    }
};

} // namespace

// The box draws a text it holds itself; it must give the pixels QLineEdit gives, with
// the line moved where QLineEdit moves it from one text to the next (a text too long
// for the box shows its end), enabled or not, at one and two device pixels a pixel.
TEST(TextBox, DrawsTheTextItHoldsAsQLineEditDraws)
{
    const Look looks[] = {{"centred", forms::Alignment::Center, 37, true},
                          {"left", forms::Alignment::Left, 60, false},
                          {"right", forms::Alignment::Right, 45, false}};
    const char* const texts[] = {"0", "123.4",    "4881.7",  "",   "2147483647.5 kB/s", "88888888.8", "2147483647.5",
                                 "7", "Ångström", "12 kB/s", "1.1"};
    for (const Look& look : looks) {
        Pair pair(look);
        for (const char* text : texts) {
            const QString value = QString::fromUtf8(text);
            pair.box.setText(value);
            pair.plain.setText(value);
            for (const bool enabled : {true, false}) {
                pair.box.setEnabled(enabled);
                pair.plain.setEnabled(enabled);
                for (const qreal ratio : {1.0, 2.0}) {
                    const QImage drawn = shot(pair.box, ratio);
                    const QImage expected = shot(pair.plain, ratio);
                    const std::string what = std::string(look.what) + " '" + text + "'" + (enabled ? "" : " disabled")
                        + " at " + std::to_string(static_cast<int>(ratio)) + "x";
                    EXPECT_TRUE(drawn == expected) << what;
                    if (drawn != expected) {
                        drawn.save(testsupport::artifactPath(QStringLiteral("text_box_drawn.png")));
                        expected.save(testsupport::artifactPath(QStringLiteral("text_box_expected.png")));
                    }
                }
            }
            EXPECT_EQ(pair.box.Text(), value);
            EXPECT_EQ(pair.box.text(), value);
            EXPECT_EQ(pair.box.findChild<QLineEdit*>(), nullptr) << "drawn without a QLineEdit";
        }
    }
}

// Where the box's own line would not look as QLineEdit's (other scripts, blanks at the
// ends, a placeholder, a masked echo), QLineEdit is given the text and draws it.
TEST(TextBox, LeavesToQLineEditWhatItsOwnLineCannotShow)
{
    const Look look{"left", forms::Alignment::Left, 80, false};
    struct Case
    {
        const char* what;
        const char* text;
        bool password;
        const char* placeholder;
    };
    const Case cases[] = {{"Hebrew", "שלום 12", false, ""},
                          {"a blank at the end", "13.5 ", false, ""},
                          {"a blank at the start", " 13.5kB", false, ""},
                          {"a password", "secret", true, ""},
                          {"a placeholder", "", false, "rate"}};
    for (const Case& c : cases) {
        Pair pair(look);
        const QString value = QString::fromUtf8(c.text);
        // What only QLineEdit offers is set on the box's own.
        if (c.password || *c.placeholder) {
            for (QLineEdit* edit : {&pair.box.edit(), &pair.plain}) {
                edit->setEchoMode(c.password ? QLineEdit::Password : QLineEdit::Normal);
                edit->setPlaceholderText(QString::fromUtf8(c.placeholder));
            }
        }
        pair.box.setText(value);
        pair.plain.setText(value);
        const QLineEdit* edit = pair.box.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr) << c.what;
        EXPECT_EQ(edit->text(), value) << c.what;
        EXPECT_EQ(pair.box.Text(), value) << c.what;
        EXPECT_TRUE(shot(pair.box, 1) == shot(pair.plain, 1)) << c.what;
    }
}

// The text goes to QLineEdit when the box is focused, so that it is edited, selected and
// its caret placed as always; the edit is the box's text from then on, and the next text
// written while nobody edits it is held by the box again.
TEST(TextBox, GivesItsTextToQLineEditWhenFocusedAndKeepsTheEdit)
{
    QWidget host;
    auto* box = new forms::TextBox(&host, QStringLiteral("20"));
    auto* other = new QLineEdit(&host);
    other->move(0, 30);
    host.show();
    host.activateWindow();
    EXPECT_EQ(box->findChild<QLineEdit*>(), nullptr) << "nothing shaped before anybody edits";
    box->SetFocus();
    QApplication::processEvents();
    if (!box->hasFocus())
        GTEST_SKIP() << "this platform gives no keyboard focus to the test window";
    ASSERT_NE(box->findChild<QLineEdit*>(), nullptr);
    QLineEdit& edit = *box->findChild<QLineEdit*>();
    EXPECT_EQ(QApplication::focusWidget(), &edit) << "the keys go to the edit";
    EXPECT_EQ(edit.text(), QStringLiteral("20"));
    box->setText(QStringLiteral("25"));
    EXPECT_EQ(edit.text(), QStringLiteral("25")) << "written while focused";
    edit.setText(QStringLiteral("30"));
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->Text(), QStringLiteral("30"));
    box->setText(QStringLiteral("31"));
    EXPECT_EQ(box->Text(), QStringLiteral("31"));
    EXPECT_EQ(edit.text(), QStringLiteral("30")) << "held by the box again";
    EXPECT_FALSE(edit.isVisible()) << "nor drawn by it";
    box->SetFocus();
    EXPECT_TRUE(edit.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &edit);
    EXPECT_EQ(edit.text(), QStringLiteral("31"));
}

// A screen reader reads the text QLineEdit holds: it is handed over when a reader comes,
// and while one listens every text is.
TEST(TextBox, AScreenReaderReadsTheTextTheBoxHolds)
{
    QWidget host;
    forms::TextBox box(&host, QStringLiteral("4881.7"));
    host.show();
    ASSERT_FALSE(QAccessible::isActive());
    QAccessible::setActive(true);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::EditableText);
    EXPECT_TRUE(read->state().editable);
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("4881.7"));
    box.setText(QStringLiteral("12.5"));
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("12.5"));
    // Its text and caret are read through the box, from the edit that holds them.
    ASSERT_NE(read->textInterface(), nullptr);
    EXPECT_EQ(read->textInterface()->text(0, read->textInterface()->characterCount()), QStringLiteral("12.5"));
    EXPECT_EQ(read->childCount(), 0) << "the edit is the box's part, not a second text";
    QAccessible::setActive(false);
}

namespace {

// What is there to see of a box's QLineEdit; "none" where it has none.
struct EditSeen
{
    int count = 0;
    QString text;
    bool covers = false;
    bool visible = false;
    bool sameLook = false;
};

EditSeen editOf(forms::TextBox& box)
{
    EditSeen seen;
    const QList<QLineEdit*> edits = box.findChildren<QLineEdit*>();
    seen.count = static_cast<int>(edits.size());
    if (edits.size() != 1)
        return seen;
    const QLineEdit& edit = *edits.front();
    seen.text = edit.text();
    seen.covers = edit.geometry() == box.rect();
    seen.visible = edit.isVisibleTo(&box);
    seen.sameLook = edit.style() == box.style() && edit.font() == box.font()
        && edit.palette().color(QPalette::Base) == box.palette().color(QPalette::Base)
        && edit.palette().color(QPalette::Text) == box.palette().color(QPalette::Text)
        && edit.alignment() == box.alignment();
    return seen;
}

} // namespace

// Even an empty QLineEdit lays out its text as it is made: a box has none while it draws
// its text itself, and makes one, over itself and looking as itself, when it is focused,
// pressed, dragged over or read; the press leaves the caret where it was pressed.
TEST(TextBox, MakesItsQLineEditOnlyWhenSomebodyMayEditOrReadTheText)
{
    enum class By { Focus, PressInTheText, Drag, Reader };
    const struct
    {
        const char* what;
        By by;
    } cases[] = {{"the focus", By::Focus},
                 {"a press in the text", By::PressInTheText},
                 {"a drag", By::Drag},
                 {"a reader", By::Reader}};
    const QString value = QStringLiteral("4881.7");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        host.resize(200, 60);
        // What a window focuses first as it is shown.
        auto* button = new QPushButton(QStringLiteral("first"), &host);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setGeometry(100, 0, 80, 20);
        auto* box = new forms::TextBox(&host, value);
        box->setGeometry(0, 0, 80, 19);
        box->setAlignment(forms::Alignment::Right);
        box->setBackColor(forms::RGB(128, 0, 0));
        // Where QLineEdit puts the caret for the same press, in the same place and look.
        auto* plain = new QLineEdit(value, &host);
        plain->setGeometry(0, 30, 80, 19);
        plain->setAlignment(box->alignment());
        plain->setPalette(box->palette());
        host.show();
        host.activateWindow();
        box->setText(QStringLiteral("12.5"));
        box->setText(value);
        QApplication::processEvents();
        EXPECT_EQ(editOf(*box).count, 0) << "held and drawn by the box";
        EXPECT_EQ(box->cursor().shape(), Qt::IBeamCursor);

        int caretExpected = -1;
        switch (c.by) {
        case By::Focus:
            box->SetFocus();
            QApplication::processEvents();
            if (!box->hasFocus())
                GTEST_SKIP() << "this platform gives no keyboard focus to the test window";
            break;
        case By::PressInTheText: {
            plain->repaint();
            const QPoint at(62, 9);
            caretExpected = plain->cursorPositionAt(at);
            ASSERT_GT(caretExpected, 0);
            ASSERT_LT(caretExpected, value.size()) << "a press that only the line as drawn places";
            QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            break;
        }
        case By::Drag: {
            QMimeData data;
            data.setText(QStringLiteral("5"));
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            EXPECT_TRUE(enter.isAccepted()) << "the edit takes the drop";
            break;
        }
        case By::Reader:
            QAccessible::setActive(true);
            break;
        }
        const EditSeen seen = editOf(*box);
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.text, value);
        EXPECT_TRUE(seen.covers);
        EXPECT_TRUE(seen.visible);
        EXPECT_TRUE(seen.sameLook);
        EXPECT_EQ(box->Text(), value);
        if (caretExpected >= 0 && seen.count == 1) {
            EXPECT_EQ(box->findChild<QLineEdit*>()->cursorPosition(), caretExpected);
        }
        if (c.by == By::Reader)
            QAccessible::setActive(false);
    }
}

// A QLineEdit made late joins the end of the window's focus chain; the box's must stand
// where the box does, forwards and backwards, made in any order.
TEST(TextBox, TabAndBacktabGoThroughTheBoxesInTurnOnceTheyHaveTheirEdits)
{
    QWidget host;
    auto* before = new QPushButton(QStringLiteral("before"), &host);
    auto* first = new forms::TextBox(&host, QStringLiteral("1"));
    auto* second = new forms::TextBox(&host, QStringLiteral("2"));
    auto* after = new QPushButton(QStringLiteral("after"), &host);
    auto* last = new QPushButton(QStringLiteral("last"), &host);
    int y = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{before, first, second, after, last}) {
        w->setFocusPolicy(Qt::StrongFocus);
        w->setGeometry(0, y, 80, 20);
        y += 25;
    }
    host.show();
    host.activateWindow();
    second->SetFocus();
    QApplication::processEvents();
    if (!second->hasFocus())
        GTEST_SKIP() << "this platform gives no keyboard focus to the test window";
    first->SetFocus();
    ASSERT_EQ(first->findChildren<QLineEdit*>().size(), 1);
    ASSERT_EQ(second->findChildren<QLineEdit*>().size(), 1);
    const auto key = [](int k, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    };
    before->setFocus(Qt::OtherFocusReason);
    std::vector<QWidget*> forwards;
    for (int n = 0; n < 3; ++n) {
        key(Qt::Key_Tab, Qt::NoModifier);
        forwards.push_back(first->hasFocus() ? first : second->hasFocus() ? second : QApplication::focusWidget());
    }
    EXPECT_EQ(forwards, (std::vector<QWidget*>{first, second, after}));
    std::vector<QWidget*> backwards;
    for (int n = 0; n < 3; ++n) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        backwards.push_back(first->hasFocus() ? first : second->hasFocus() ? second : QApplication::focusWidget());
    }
    EXPECT_EQ(backwards, (std::vector<QWidget*>{second, first, before}));

    // Held again and handed over again, the edits keep their places.
    after->setFocus(Qt::OtherFocusReason);
    first->setText(QStringLiteral("3"));
    second->setText(QStringLiteral("4"));
    ASSERT_FALSE(second->findChild<QLineEdit*>()->isVisible());
    QWidget::setTabOrder(first, second);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(second->hasFocus());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(first->hasFocus());
    key(Qt::Key_Tab, Qt::NoModifier);
    key(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), after);
}
