// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms.h"

#include "support/artifacts.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <string>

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
            EXPECT_EQ(static_cast<QLineEdit&>(pair.box).text(), QString()) << "drawn without QLineEdit's text";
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
        for (QLineEdit* edit : {static_cast<QLineEdit*>(&pair.box), &pair.plain}) {
            edit->setEchoMode(c.password ? QLineEdit::Password : QLineEdit::Normal);
            edit->setPlaceholderText(QString::fromUtf8(c.placeholder));
        }
        pair.box.setText(value);
        pair.plain.setText(value);
        EXPECT_EQ(static_cast<QLineEdit&>(pair.box).text(), value) << c.what;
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
    QLineEdit& edit = *box;
    EXPECT_EQ(edit.text(), QString()) << "nothing shaped before anybody edits";
    box->SetFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != box)
        GTEST_SKIP() << "this platform gives no keyboard focus to the test window";
    EXPECT_EQ(edit.text(), QStringLiteral("20"));
    box->setText(QStringLiteral("25"));
    EXPECT_EQ(edit.text(), QStringLiteral("25")) << "written while focused";
    edit.setText(QStringLiteral("30"));
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->Text(), QStringLiteral("30"));
    box->setText(QStringLiteral("31"));
    EXPECT_EQ(box->Text(), QStringLiteral("31"));
    EXPECT_EQ(edit.text(), QStringLiteral("30")) << "held by the box again";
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
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("4881.7"));
    box.setText(QStringLiteral("12.5"));
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("12.5"));
    QAccessible::setActive(false);
}
