// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader is told about a monitor window: the interfaces Qt hands to its
// AT-SPI bridge, asked here directly (no assistive tool listens offscreen).

#include "monitor_fixture.h"
#include "support/artifacts.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QLineEdit>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using monitortest::MonitorWindowTest;

namespace {

constexpr std::uint32_t Base = 5000000;

QAccessibleInterface& accessible(QObject& object)
{
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(&object);
    if (!found)
        throw std::runtime_error("no accessible interface");
    return *found;
}

bool relatesTo(QAccessibleInterface& from, QAccessible::Relation relation, QObject& to)
{
    for (const auto& [target, kind] : from.relations(relation)) {
        if (target && target->object() == &to && kind == relation)
            return true;
    }
    return false;
}

class AccessibleWindowTest : public MonitorWindowTest
{
protected:
    // A window on its first-run settings (full scales 15 and 10) after ticks with 5000
    // bytes down and 1100 up each: the texts read 9.8 and 2.1, the needles have moved.
    frmMain* underTraffic(const char* skin)
    {
        setCounters(Base, Base);
        frmMain* w = loadWithSettings({{"Skin", skin}});
        for (int tick = 0; tick < 4; ++tick) {
            addTraffic(5000, 1100);
            this->tick();
        }
        return w;
    }
    // What the AT-SPI bridge tells when a reader comes; offscreen there is none.
    static void readerArrives() { QAccessible::setActive(true); }
};

TEST_F(AccessibleWindowTest, TheWindowIsAFrameNamedByItsCaption)
{
    frmMain* w = loadWithSettings();
    QAccessibleInterface& window = accessible(*w);
    // A top-level window with this role is a "frame" over AT-SPI; Qt's default for a
    // plain widget is the nameless "filler".
    EXPECT_EQ(window.role(), QAccessible::Window);
    EXPECT_EQ(window.text(QAccessible::Name), monitortest::addressOf(1) + QStringLiteral(" By Quorrin"));
    EXPECT_EQ(window.text(QAccessible::Name), w->Caption());
}

TEST_F(AccessibleWindowTest, MetersAreNamedAndReadTheRateTheyShowWithItsUnitAgainstTheFullScale)
{
    struct Case
    {
        const char* skin;
        const char* name;
        const char* control;
        const char* shown;
        double fullScale;
    };
    const Case cases[] = {
        {"ANALOGE", "Download", "ctlDownloader", "9.8", 15},
        {"ANALOGE", "Upload", "ctlUploader", "2.1", 10},
        {"DIGITAL", "Download", "ctlDigDNL", "9.8", 15},
        {"DIGITAL", "Upload", "ctlDigUPL", "2.1", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.skin) + " " + c.control);
        frmMain* w = underTraffic(c.skin);
        readerArrives();
        QWidget& meter = control<QWidget>(*w, c.control);
        // What the window draws for that meter, read from the control that draws it.
        const QString drawn = qobject_cast<ctlSpeedometer*>(&meter)
            ? static_cast<ctlSpeedometer&>(meter).lblSpeed().Caption()
            : static_cast<ctlDigital&>(meter).txtSpeedval().text();
        EXPECT_EQ(drawn, QString::fromLatin1(c.shown));

        QAccessibleInterface& read = accessible(meter);
        EXPECT_EQ(read.role(), QAccessible::ProgressBar);
        EXPECT_EQ(read.text(QAccessible::Name), QString::fromLatin1(c.name));
        EXPECT_EQ(read.text(QAccessible::Value), drawn + QStringLiteral(" kB/s"));
        EXPECT_TRUE(read.text(QAccessible::Description).startsWith(drawn + QStringLiteral(" kB/s")));
        ASSERT_NE(read.valueInterface(), nullptr);
        EXPECT_DOUBLE_EQ(read.valueInterface()->currentValue().toDouble(), drawn.toDouble());
        EXPECT_DOUBLE_EQ(read.valueInterface()->maximumValue().toDouble(), c.fullScale);
        EXPECT_DOUBLE_EQ(read.valueInterface()->minimumValue().toDouble(), 0);
        EXPECT_TRUE(read.state().readOnly);
        w->Unload();
        newProgramRun();
    }
}

TEST_F(AccessibleWindowTest, LedBarsSayHowManyOfTheirTenLampsAreLit)
{
    frmMain* w = underTraffic("DIGITAL");
    readerArrives();
    for (ctlDigital* bar : {&ledDownload(*w), &ledUpload(*w)}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        ASSERT_GT(bar->LitCount(), 0);
        EXPECT_EQ(accessible(*bar).text(QAccessible::Description),
                  QStringLiteral("%1 kB/s, %2 of 10 lit").arg(bar->txtSpeedval().text()).arg(bar->LitCount()));
        // The lamps are in the count, not ten nameless children; the text box stays.
        QAccessibleInterface& read = accessible(*bar);
        std::vector<QObject*> kids;
        for (int i = 0; i < read.childCount(); ++i)
            kids.push_back(read.child(i)->object());
        EXPECT_EQ(kids.size(), 2u);
        EXPECT_NE(std::find(kids.begin(), kids.end(), &bar->txtSpeedval()), kids.end());
    }
    // Going dark is told as well.
    w->ShowAnalog_Digital(-1);
    tick(); // idle: the meters go to 0
    EXPECT_EQ(accessible(ledDownload(*w)).text(QAccessible::Description), QStringLiteral("0 kB/s, 0 of 10 lit"));
}

TEST_F(AccessibleWindowTest, CaptionsLabelTheirValuesAndAreNamedWithoutTildes)
{
    frmMain* w = underTraffic("ANALOGE");
    w->ScaleSettings_Click();
    w->View_more_Click();
    const QImage unread = w->grab().toImage();
    readerArrives();
    // Not a pixel of what is drawn changes for it.
    const QImage read = w->grab().toImage();
    EXPECT_EQ(read, unread);
    read.save(testsupport::artifactPath(QStringLiteral("accessible_window_read.png")));

    struct Pair
    {
        const char* caption;
        const char* value;
        const char* name; // what the caption is read as
    };
    const Pair pairs[] = {
        {"Label18_0", "Label17", "Total bytes used"},
        {"Label4", "lblAdaptorType", "Type adaptor : "},
        {"Label5", "lblSpeedConnection", "Speed Connection :"},
        {"Label7", "lblBytesReceived", "Bytes Received:"},
        {"lblBytesSend", "lblBytesSends", "Bytes Send: "},
        {"Label13", "lblErrRCV", "Error Packets Rcv :"},
        {"Label14", "lblErrSND", "Error Packets Snd:"},
        {"Label18_1", "Label16", "Current bytes used"},
        {"Label15", "lblUnkProtocols", "Unknow protocols Rcv:"},
        {"Label10", "lblMaxUP", "Max Upload scale: "},
        {"Label11", "lblMaxDownLoadScale", "Max Download scale:"},
        {"Label6", "lblStatus", "Status :"},
        {"Label2", "txtDownl_KBps", "Max Download:"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.caption);
        QWidget& caption = control<QWidget>(*w, p.caption);
        QWidget& value = control<QWidget>(*w, p.value);
        EXPECT_EQ(accessible(caption).text(QAccessible::Name), QString::fromLatin1(p.name));
        EXPECT_TRUE(relatesTo(accessible(caption), QAccessible::Labelled, value));
        EXPECT_TRUE(relatesTo(accessible(value), QAccessible::Label, caption));
    }
    // The scale panel's text boxes are read by their captions.
    EXPECT_EQ(accessible(control<QWidget>(*w, "txtUpload_KBps")).text(QAccessible::Name),
              QStringLiteral("Max Upload:"));
    // So is the edit each lays over itself for the reader, which is what takes the focus.
    for (const auto& [name, caption] :
         {std::pair{"txtDownl_KBps", "Max Download:"}, {"txtUpload_KBps", "Max Upload:"}}) {
        auto* edit = control<QWidget>(*w, name).findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr) << name;
        EXPECT_EQ(accessible(*edit).text(QAccessible::Name), QString::fromLatin1(caption)) << name;
    }
    // What is drawn stays as it always was.
    EXPECT_EQ(label(*w, "Label18_0").Caption(), QStringLiteral("Total ~BYte ~Used~"));
    EXPECT_EQ(label(*w, "Label18_1").Caption(), QStringLiteral("Cur ~BYte ~Used~"));
    // Every name of the window, panels included, is free of tildes.
    std::vector<QAccessibleInterface*> stack{&accessible(*w)};
    while (!stack.empty()) {
        QAccessibleInterface* next = stack.back();
        stack.pop_back();
        EXPECT_FALSE(next->text(QAccessible::Name).contains(QLatin1Char('~')))
            << next->text(QAccessible::Name).toStdString();
        for (int i = 0; i < next->childCount(); ++i)
            stack.push_back(next->child(i));
    }
}

TEST_F(AccessibleWindowTest, WithoutAReaderNothingIsNamedOrTiedTogether)
{
    ASSERT_FALSE(QAccessible::isActive()) << "an assistive tool listens";
    frmMain* w = underTraffic("DIGITAL");
    w->View_more_Click();
    w->ScaleSettings_Click();
    EXPECT_TRUE(label(*w, "Label18_0").accessibleName().isEmpty());
    EXPECT_TRUE(ledDownload(*w).accessibleName().isEmpty());
    EXPECT_EQ(label(*w, "Label18_0").buddy(), nullptr);
    EXPECT_EQ(label(*w, "Label7").buddy(), nullptr);
    EXPECT_EQ(label(*w, "Label2").buddy(), nullptr);
}

} // namespace
