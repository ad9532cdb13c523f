// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor window: its load, layout, display modes, panels, commands and unload.

#include "monitor_fixture.h"
#include "platform/menus.h"
#include "support/artifacts.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <string>
#include <vector>

using monitortest::MonitorWindowTest;

namespace {

// Sends one mouse press at the widget's centre, straight to that widget, and returns once its
// handlers have run. No release follows, so whatever the test checks afterwards was caused by the
// press alone. The event lives on the stack because sendEvent does not take ownership of it.
void press(QWidget* widget, Qt::MouseButton button)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void click(forms::CommandButton& button)
{
    button.click();
}

// Activation comes from the window system some time after activateWindow returns, so this runs the
// event loop until the window is active or 2000 ms have gone by. It returns the state found at the
// end; the focus tests skip themselves on false instead of failing.
bool waitForActive(QWidget* w)
{
    QElapsedTimer clock;
    clock.start();
    while (!w->isActiveWindow() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return w->isActiveWindow();
}

// Adds lookups and layout checks that the tests below share. The functions are static and take the
// window as an argument, since several tests hold more than one window or replace theirs halfway.
class WindowTest : public MonitorWindowTest
{
protected:
    // Demands all six visibilities, so a window with both kinds of meter showing, or neither,
    // fails this check and showsLedBars alike. Tests therefore assert the look they expect and
    // never the negation of the other one.
    static bool showsSpeedometers(frmMain& w)
    {
        return forms::Visible(downloader(w)) && forms::Visible(uploader(w)) && !forms::Visible(ledDownload(w))
            && !forms::Visible(ledUpload(w)) && !forms::Visible(label(w, "Label8"))
            && !forms::Visible(label(w, "Label9"));
    }
    static bool showsLedBars(frmMain& w)
    {
        return !forms::Visible(downloader(w)) && !forms::Visible(uploader(w)) && forms::Visible(ledDownload(w))
            && forms::Visible(ledUpload(w)) && forms::Visible(label(w, "Label8")) && forms::Visible(label(w, "Label9"));
    }
    static QWidget& detailPanel(frmMain& w) { return control<QWidget>(w, "fraInfo"); }
    // The scale panel does not exist until ScaleSettings_Click has run once, so this lookup and
    // box() for its two text boxes belong after that call.
    static QWidget& scalePanel(frmMain& w) { return control<QWidget>(w, "FraScale"); }
    static forms::TextBox& box(frmMain& w, const char* name) { return control<forms::TextBox>(w, name); }
    static forms::Line& separator(frmMain& w) { return control<forms::Line>(w, "Line1"); }
};

// Three windows are loaded one after another without being told their number; each has to take the
// next one and read the section of that number.
TEST_F(WindowTest, LoadNumbersWindowsInLoadOrderAndPlacesThemFromTheirSections)
{
    setAdaptorCount(3);
    for (int n = 1; n <= 3; ++n) {
        monitortest::Section keys = monitortest::firstRunSection(n);
        // Gives each section its own left edge, 100, 200 and 300, so a window that read another's
        // section shows up in the Left check.
        keys["posX"] = std::to_string(100 * n);
        writeSection(n, keys);
    }
    std::vector<frmMain*> windows;
    for (int n = 1; n <= 3; ++n)
        windows.push_back(loadWindow());
    for (int n = 1; n <= 3; ++n) {
        frmMain& w = *windows[n - 1];
        SCOPED_TRACE(n);
        EXPECT_EQ(w.AdaptorNumber(), n);
        EXPECT_EQ(w.Caption(), monitortest::addressOf(n) + QStringLiteral(" By Quorrin"));
        EXPECT_EQ(w.Left(), 100 * n);
        // The first-run top steps down with the number: 700, 900 and 1100 for windows 1 to 3.
        EXPECT_EQ(w.Top(), 500 + 200 * n);
        EXPECT_EQ(w.Width(), 3600);
        EXPECT_EQ(w.Height(), 2160);
        EXPECT_TRUE(w.Visible());
    }
    EXPECT_EQ(shared.LoadedWindowCount, 3);
    EXPECT_EQ(shared.ShownWindowCount, 3);
    EXPECT_TRUE(windows[0]->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(boxes.boxes().empty());
}

// Both ends of the 16-bit range are accepted as places, yet they lie far off a usual screen: at 15
// twips to the pixel, 32767 is about 2184 pixels. The window has to move into view without the
// moved place replacing the stored one.
TEST_F(WindowTest, APlaceOffEveryScreenShowsOnTheScreenAndIsKeptInTheSettings)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr) << "the toolkit has no screen";
    const QRect area = screen->availableGeometry();
    for (const char* place : {"32767", "-32768"}) {
        SCOPED_TRACE(place);
        frmMain* w = loadWithSettings({{"posX", place}, {"posY", place}});
        // Any overlap with the available area is enough; the frame need not lie wholly inside it.
        EXPECT_TRUE(area.intersects(w->frameGeometry())) << w->x() << "," << w->y();
        // The place read, brought onto the screen, and not the first-run one.
        EXPECT_NE(w->Left(), 500);
        EXPECT_NE(w->Top(), 700);
        w->Unload();
        flushDeletes();
        // Unload must write back the text that was read, not the corrected position, so the window
        // returns to its old place once a screen covers it again.
        EXPECT_EQ(setting(1, "posX"), QString::fromLatin1(place));
        EXPECT_EQ(setting(1, "posY"), QString::fromLatin1(place));
        newWindowSet(); // the next one is window 1 again
    }
}

// The match is neither exact nor a plain search for the word: one leading character still gives
// analog, while three leading characters, a trailing 12 or lower case give digital. A missing key
// and the placeholder "?" both fall back to analog.
TEST_F(WindowTest, SkinChoosesTheDisplayMode)
{
    struct Case
    {
        const char* skin; // nullptr: no such key
        bool digital;
    };
    const Case cases[] = {
        {"ANALOGE", false},   {"DIGITAL", true},   {nullptr, false},  {"xANALOGE", false},
        {"xxxANALOGE", true}, {"ANALOGE12", true}, {"analoge", true}, {"?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin ? c.skin : "(missing)");
        monitortest::Section keys = monitortest::firstRunSection(1);
        if (c.skin)
            keys["Skin"] = c.skin;
        else
            keys.erase("Skin");
        // The unload of the round before stored a Skin of its own. Removing the file keeps that
        // value from standing in for the missing key in the nullptr case.
        QFile::remove(modINI::SettingsFilePath());
        writeSection(1, keys);
        frmMain* w = loadWindow();
        // The per-window arrays are indexed by window number, so window 1 uses element 1.
        EXPECT_EQ(shared.DigitalModeFlags[1], c.digital);
        if (c.digital) {
            EXPECT_TRUE(showsLedBars(*w));
            EXPECT_EQ(w->Width(), 3000);
            EXPECT_EQ(w->Height(), 1050);
            // The menu names the mode a click would switch to, hence the opposite of the one on
            // show. The trailing spaces are part of the expected text.
            EXPECT_EQ(shared.ModeMenuTexts[1], QStringLiteral("Show Analog         "));
        } else {
            EXPECT_TRUE(showsSpeedometers(*w));
            EXPECT_EQ(w->Width(), 3600);
            EXPECT_EQ(w->Height(), 2160);
            EXPECT_EQ(shared.ModeMenuTexts[1], QStringLiteral("Show Digital        "));
        }
        w->Unload();
        // Whatever text was read, unload stores one of two spellings. "xANALOGE" comes back as
        // ANALOGE and "analoge" as DIGITAL, so a second load gives the same mode.
        EXPECT_EQ(setting(1, "Skin"), c.digital ? QStringLiteral("DIGITAL") : QStringLiteral("ANALOGE"));
        newProgramRun();
    }
}

// A byte other than 1 hides the window, so "2" behaves like "0". Unload then stores the visibility
// and not the value read: "2" becomes "0" and "256" becomes "1".
TEST_F(WindowTest, ShowWindowDecidesVisibilityAndTheWindowMeasuresEitherWay)
{
    struct Case
    {
        const char* value;
        bool visible;
    };
    // -1, 256 and text do not convert to a byte: the first-run 1 is taken.
    const Case cases[] = {{"1", true}, {"0", false}, {"2", false}, {"-1", true}, {"256", true}, {"x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        frmMain* w = loadWithSettings({{"ShowWindow", c.value}});
        ASSERT_TRUE(w->isLoaded());
        EXPECT_EQ(w->Visible(), c.visible);
        // Traffic and a tick after the load show that a hidden window goes on measuring; the same
        // reading is expected in all six cases.
        addTraffic(1000, 0);
        tick();
        EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("2"));
        w->Unload();
        EXPECT_EQ(setting(1, "ShowWindow"), c.visible ? QStringLiteral("1") : QStringLiteral("0"));
        newProgramRun();
    }
}

TEST_F(WindowTest, AnAddressStartingWithZeroHidesTheWindowAndIsStoredHidden)
{
    // Replaces the adapter's address row before the load, because the address is what overrides
    // the stored ShowWindow of 1 here.
    source.setAddressRows({ScriptedNetworkSource::addressRow("0.0.0.0", monitortest::interfaceIndex(1))});
    frmMain* w = loadWithSettings({{"ShowWindow", "1"}});
    EXPECT_FALSE(w->Visible());
    EXPECT_EQ(shared.ShownWindowCount, 0);
    EXPECT_TRUE(w->Caption().startsWith(QStringLiteral("0.0.0.0")));
    w->Unload();
    // The forced hiding is saved like one the user chose, so the file now says 0 although it said
    // 1 before the load.
    EXPECT_EQ(setting(1, "ShowWindow"), QStringLiteral("0"));
}

// The default file has a section for the fourth adapter, but its values are placeholders that do
// not convert. The window must come up on first-run values, with its top at 500 + 200 * 4 = 1300.
TEST_F(WindowTest, AFourthAdapterWithTheDefaultFileLoadsWithFirstRunValues)
{
    setAdaptorCount(4);
    modINI::CreateDefaultSettings();
    ASSERT_EQ(setting(4, "posX"), QStringLiteral("?"));
    // A snapshot of the whole file, compared byte for byte after all four loads, so a write to any
    // section is noticed.
    const QByteArray before = settingsFile();
    std::vector<frmMain*> windows;
    for (int n = 1; n <= 4; ++n)
        windows.push_back(loadWindow());
    frmMain& fourth = *windows[3];
    ASSERT_TRUE(fourth.isLoaded());
    EXPECT_EQ(fourth.AdaptorNumber(), 4);
    EXPECT_EQ(fourth.Left(), 500);
    EXPECT_EQ(fourth.Top(), 1300);
    EXPECT_TRUE(fourth.Visible());
    EXPECT_TRUE(showsSpeedometers(fourth));
    EXPECT_EQ(downloader(fourth).MaxValue(), 15);
    EXPECT_EQ(uploader(fourth).MaxValue(), 10);
    EXPECT_EQ(settingsFile(), before) << "loading writes nothing";
    addTraffic(500, 500, 4);
    tick();
    EXPECT_EQ(label(fourth, "Label17").text(), QStringLiteral("0.001MB"));
}

// Two kinds of bad value end the same way: text or numbers out of range, such as "left" and 99999,
// and numbers that convert but cannot be a full scale, such as 0 and -4. Meters and LED bars must
// agree on the replacement.
TEST_F(WindowTest, ValuesThatDoNotConvertOrAreNoUsableScaleTakeTheFirstRunValues)
{
    frmMain* w = loadWithSettings({{"posX", "left"},
                                   {"posY", "99999"},
                                   {"MaxDownloadSpeed", "0"},
                                   {"MaxUploadSpeed", "-4"},
                                   {"TotalRecieved", "?"}});
    ASSERT_TRUE(w->isLoaded());
    EXPECT_EQ(w->Left(), 500);
    EXPECT_EQ(w->Top(), 700);
    EXPECT_EQ(downloader(*w).MaxValue(), 15);
    EXPECT_EQ(uploader(*w).MaxValue(), 10);
    EXPECT_EQ(ledDownload(*w).MaxVal(), 15);
    EXPECT_EQ(ledUpload(*w).MaxVal(), 10);
    EXPECT_EQ(setting(1, "posX"), QStringLiteral("left")) << "nothing is written because of it";

    // Rounded like every numeric setting, halves to even.
    frmMain* again = nullptr;
    // The first window is unloaded before the new set starts, so the next load is window 1 again
    // and reads the section just written.
    w->Unload();
    newWindowSet();
    again = loadWithSettings({{"posX", " 612.5 "}, {"MaxDownloadSpeed", "20.5"}});
    // Half to even turns 612.5 into 612 and 20.5 into 20, where rounding half up would give 613
    // and 21. The place is compared in pixels because 612 twips is not a whole number of them.
    EXPECT_EQ(again->x(), forms::TwipsToPixels(612));
    EXPECT_EQ(downloader(*again).MaxValue(), 20);
}

// Each value someone wrote that the window cannot use is told once on stderr, with what
// the window takes instead; a missing key is not, nor is one that reads as a number.
TEST_F(WindowTest, ValuesThatCannotBeUsedAreToldOnceWithWhatTheWindowTakes)
{
    testsupport::LogCapture log;
    // Seven keys are changed but five messages are expected: the "?" of ShowWindow and of Skin is
    // passed over in silence.
    const monitortest::Section changes
        = {{"posX", "left"},    {"posY", "99999"}, {"MaxDownloadSpeed", "0"},    {"MaxUploadSpeed", "-4"},
           {"ShowWindow", "?"}, {"Skin", "?"},     {"TotalRecieved", "12 bytes"}};
    // The second round writes the same bad values again and loads a fresh window. The count below
    // therefore fails if a value is reported per load instead of once.
    for (int start = 0; start < 2; ++start) {
        frmMain* w = loadWithSettings(changes);
        ASSERT_TRUE(w->isLoaded());
        w->Unload();
        newWindowSet();
    }
    const QStringList said = log.warnings("kelparo.settings");
    const QString told[] = {
        QStringLiteral("posX = left in [Adaptor1] of %1 is no value Kelparo can use; the window takes 500, and the "
                       "file keeps its text"),
        QStringLiteral("posY = 99999 in [Adaptor1] of %1 is no value Kelparo can use; the window takes 700"),
        QStringLiteral("MaxDownloadSpeed = 0 in [Adaptor1] of %1 is no value Kelparo can use; the window takes 15"),
        QStringLiteral("MaxUploadSpeed = -4 in [Adaptor1] of %1 is no value Kelparo can use; the window takes 10"),
        QStringLiteral("TotalRecieved = 12 bytes in [Adaptor1] of %1 is no value Kelparo can use; the window counts "
                       "from 0, and its first save overwrites it"),
    };
    // A fatal check, since the loop below indexes said by the positions in told. On a mismatch it
    // prints what was logged.
    ASSERT_EQ(said.size(), static_cast<qsizetype>(std::size(told))) << qPrintable(said.join(QLatin1Char('\n')));
    // Compares beginnings only, so a message may go on after the part given here. The order must
    // match too: the fifth message has to be the one about TotalRecieved.
    for (std::size_t i = 0; i < std::size(told); ++i)
        EXPECT_TRUE(said[static_cast<qsizetype>(i)].startsWith(told[i].arg(modINI::SettingsFilePath())))
            << qPrintable(said[static_cast<qsizetype>(i)]);

    // The values here need trimming or rounding but are usable, so the number of warnings has to
    // stay where it was.
    loadWithSettings({{"posX", " 612.5 "}, {"MaxDownloadSpeed", "20.5"}, {"TotalRecieved", "7.777"}});
    EXPECT_EQ(log.warnings("kelparo.settings").size(), said.size());
}

// Heights depend on the last operation and not just on which panel is open: with both closed, an
// analog window is 2100 high after the detail panel, 2160 after the scale panel. The steps must
// run in the listed order, because each click toggles the panel the step before left behind.
TEST_F(WindowTest, WindowHeightsAndPanelPlacesInBothModes)
{
    struct Step
    {
        const char* what;
        void (frmMain::*operation)();
        int analogHeight;
        int digitalHeight;
    };
    const Step steps[] = {
        {"detail opens", &frmMain::View_more_Click, 4700, 3450},
        {"detail closes", &frmMain::View_more_Click, 2100, 850},
        {"scale opens", &frmMain::ScaleSettings_Click, 3450, 2200},
        {"scale closes", &frmMain::ScaleSettings_Click, 2160, 910},
    };
    frmMain* w = loadWithSettings();
    for (const bool digital : {false, true}) {
        SCOPED_TRACE(digital ? "digital" : "analog");
        // Takes -1 for digital and 0 for analog.
        w->ShowAnalog_Digital(digital ? -1 : 0);
        const int width = digital ? 3000 : 3600;
        // LED bars need 1250 twips less height than the speedometers, and all below them moves up
        // by that much. The detail panel's top goes from 1860 to 610 and the separator from 1800
        // to 550; the digital heights in the table are the analog ones less 1250.
        const int o = digital ? 1250 : 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            (w->*step.operation)();
            EXPECT_EQ(w->Height(), digital ? step.digitalHeight : step.analogHeight);
            EXPECT_EQ(w->Width(), width);
        }
        w->View_more_Click();
        EXPECT_TRUE(forms::Visible(detailPanel(*w)));
        EXPECT_FALSE(forms::Visible(scalePanel(*w)));
        EXPECT_EQ(forms::Top(detailPanel(*w)), 1860 - o);
        EXPECT_EQ(forms::Left(detailPanel(*w)), 30);
        EXPECT_TRUE(forms::Visible(separator(*w)));
        EXPECT_EQ(separator(*w).Y1(), 1800 - o);
        EXPECT_EQ(separator(*w).Y2(), 1800 - o);
        EXPECT_EQ(separator(*w).X1(), 1);
        EXPECT_EQ(separator(*w).X2(), 2600);

        // Opening one panel closes the other.
        w->ScaleSettings_Click();
        EXPECT_FALSE(forms::Visible(detailPanel(*w)));
        EXPECT_TRUE(forms::Visible(scalePanel(*w)));
        EXPECT_EQ(forms::Top(scalePanel(*w)), 1860 - o);
        EXPECT_TRUE(forms::Visible(separator(*w))) << "the scale panel leaves the separator alone";

        // A mode switch closes the panel and leaves the separator where it was.
        w->ShowAnalog_Digital(digital ? 0 : -1);
        // Switches to the mode opposite to this round's, so o still describes the old mode in the
        // separator check while the height is the new mode's own: 2160 going to analog, 1050 going
        // to digital.
        EXPECT_FALSE(forms::Visible(scalePanel(*w)));
        EXPECT_FALSE(forms::Visible(detailPanel(*w)));
        EXPECT_TRUE(forms::Visible(separator(*w)));
        EXPECT_EQ(separator(*w).Y1(), 1800 - o);
        EXPECT_EQ(w->Height(), digital ? 2160 : 1050);
        // Opening and closing the detail panel is what finally hides the separator. It also leaves
        // both panels closed for the next round, whose steps count on that.
        w->View_more_Click();
        w->View_more_Click();
        EXPECT_FALSE(forms::Visible(separator(*w)));
    }
}

// Accept reads the number at the start of the text, so the leading space and the "kB" do no harm.
// 12.5 gives 12 and 13.5 gives 14, both the even neighbour.
TEST_F(WindowTest, ScalePanelShowsTheFullScalesAndAcceptRoundsHalvesToEven)
{
    frmMain* w = loadWithSettings({{"MaxDownloadSpeed", "30"}, {"MaxUploadSpeed", "25"}});
    w->ScaleSettings_Click();
    EXPECT_EQ(box(*w, "txtDownl_KBps").Text(), QStringLiteral("30"));
    EXPECT_EQ(box(*w, "txtUpload_KBps").Text(), QStringLiteral("25"));

    box(*w, "txtDownl_KBps").setText(QStringLiteral("12.5"));
    box(*w, "txtUpload_KBps").setText(QStringLiteral(" 13.5kB"));
    click(control<forms::CommandButton>(*w, "cmdScaleAccept"));
    EXPECT_EQ(downloader(*w).MaxValue(), 12);
    EXPECT_EQ(uploader(*w).MaxValue(), 14);
    EXPECT_EQ(ledDownload(*w).MaxVal(), 12);
    EXPECT_EQ(ledUpload(*w).MaxVal(), 14);
    // The new scales are in the file as soon as accept returns, without waiting for the unload.
    EXPECT_EQ(setting(1, "MaxDownloadSpeed"), QStringLiteral("12"));
    EXPECT_EQ(setting(1, "MaxUploadSpeed"), QStringLiteral("14"));
    EXPECT_FALSE(forms::Visible(scalePanel(*w)));
    EXPECT_EQ(w->Height(), 2160);

    tick();
    w->View_more_Click();
    EXPECT_EQ(label(*w, "lblMaxDownLoadScale").text(), QStringLiteral("12"));
    EXPECT_EQ(label(*w, "lblMaxUP").text(), QStringLiteral("14"));
    EXPECT_TRUE(boxes.boxes().empty());
}

// One bad box refuses both, even if the other holds a usable number. The check applies after
// rounding: 0.4 and 0.5 both become 0 and are refused, while 2147483648 is one more than a 32-bit
// int can hold.
TEST_F(WindowTest, AcceptRefusesAFullScaleThatIsNoWholePositiveNumber)
{
    struct Case
    {
        const char* download;
        const char* upload;
    };
    const Case cases[] = {{"0", "10"},   {"abc", "10"},        {"10", "-3"},  {"0.4", "10"},
                          {"10", "0.5"}, {"10", "2147483648"}, {"1e10", "10"}};
    frmMain* w = loadWithSettings({{"MaxDownloadSpeed", "30"}, {"MaxUploadSpeed", "25"}});
    const QByteArray file = settingsFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.download) + " / " + c.upload);
        // Empties the recorded message boxes so that the count of one below belongs to this case
        // alone.
        boxes.clear();
        w->ScaleSettings_Click();
        ASSERT_TRUE(forms::Visible(scalePanel(*w)));
        box(*w, "txtDownl_KBps").setText(QString::fromLatin1(c.download));
        box(*w, "txtUpload_KBps").setText(QString::fromLatin1(c.upload));
        click(control<forms::CommandButton>(*w, "cmdScaleAccept"));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, QString::fromLatin1(frmMain::BadScaleMessage));
        EXPECT_EQ(boxes.boxes()[0].title, forms::ApplicationTitle());
        EXPECT_EQ(boxes.boxes()[0].icon, forms::MsgIcon::Critical);
        EXPECT_EQ(downloader(*w).MaxValue(), 30);
        EXPECT_EQ(uploader(*w).MaxValue(), 25);
        EXPECT_EQ(ledDownload(*w).MaxVal(), 30);
        EXPECT_EQ(settingsFile(), file);
        EXPECT_TRUE(forms::Visible(scalePanel(*w))) << "the panel stays open";
        // The refusal left the panel open, so this call closes it; without it the next round's
        // call would close the panel instead of opening it.
        w->ScaleSettings_Click();
    }
    // The largest one is taken.
    w->ScaleSettings_Click();
    box(*w, "txtDownl_KBps").setText(QStringLiteral("2147483647"));
    click(control<forms::CommandButton>(*w, "cmdScaleAccept"));
    EXPECT_EQ(downloader(*w).MaxValue(), 2147483647);
}

// Two windows and a menu with two groups show that closing window 2 changes its own group and
// leaves the other as it was.
TEST_F(WindowTest, CloseButtonHidesTheWindowAndGreysItsMenuGroup)
{
    setAdaptorCount(2);
    writeSection(2, monitortest::firstRunSection(2));
    loadWithSettings();
    frmMain* w = loadWindow();
    ASSERT_EQ(w->AdaptorNumber(), 2);
    const HMENU menu = CreatePopupMenu();
    for (UINT n : {1u, 2u}) {
        // Each window's group starts at 3000 + 100 * n: window 2 has its address entry at 3200 and
        // its three commands at 3201 to 3203.
        const UINT id = 3000 + 100 * n;
        AppendMenuA(menu, MF_CHECKED, id, "address");
        AppendMenuA(menu, MF_STRING, id + 1, "Change Scale");
        AppendMenuA(menu, MF_STRING, id + 2, "View More");
        AppendMenuA(menu, MF_STRING, id + 3, "Show Digital");
    }
    // The window finds the menu through this shared handle, so it is set before the click. The
    // test made the menu and destroys it at the end.
    shared.TrayMenuHandle = menu;
    ASSERT_TRUE(w->Visible());

    click(control<forms::CommandButton>(*w, "Command1"));
    EXPECT_FALSE(w->Visible());
    const std::vector<platform::MenuItemInfo> items = platform::menuItems(menu);
    ASSERT_EQ(items.size(), 8u);
    struct Expected
    {
        UINT id;
        UINT flags;
        const char* text;
    };
    // In the closed window's group the address entry loses its check mark and becomes the way
    // back, still enabled. The three commands are greyed, and the mode entry drops its "Show
    // Digital" for a neutral text.
    const Expected expected[]
        = {{3100, MF_CHECKED, "address"},     {3101, MF_STRING, "Change Scale"}, {3102, MF_STRING, "View More"},
           {3103, MF_STRING, "Show Digital"}, {3200, 0, "Click To View"},        {3201, MF_GRAYED, "Change Scale"},
           {3202, MF_GRAYED, "View More"},    {3203, MF_GRAYED, "Mode"}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_EQ(items[i].flags, expected[i].flags);
        EXPECT_EQ(items[i].text, QString::fromLatin1(expected[i].text));
    }
    DestroyMenu(menu);
}

TEST_F(WindowTest, ShowThisWindowToggles)
{
    frmMain* w = loadWithSettings();
    w->ShowThisWindow();
    EXPECT_FALSE(w->Visible());
    w->ShowThisWindow();
    EXPECT_TRUE(w->Visible());
}

// The focus is asked for on the accept button, yet must end in the upload box: leaving the
// download box overrides the target. Focus moves only in an active window, hence the wait and the
// skip.
TEST_F(WindowTest, LeavingTheDownloadBoxMovesTheFocusToTheUploadBox)
{
    frmMain* w = loadWithSettings();
    w->ScaleSettings_Click();
    w->activateWindow();
    if (!waitForActive(w))
        GTEST_SKIP() << "the window system did not activate the window, so no focus can move";
    box(*w, "txtDownl_KBps").setFocus();
    ASSERT_TRUE(box(*w, "txtDownl_KBps").hasFocus());
    control<forms::CommandButton>(*w, "cmdScaleAccept").setFocus();
    EXPECT_TRUE(box(*w, "txtUpload_KBps").hasFocus());
}

// A box's edit is made as the box is first focused, after everything else in the window:
// a tab still goes from the upload box to the button and back, and from the button back
// through both boxes in turn.
TEST_F(WindowTest, TabAndBacktabGoThroughTheScaleBoxesInTurnOnceTheyEdit)
{
    frmMain* w = loadWithSettings();
    w->ScaleSettings_Click();
    w->activateWindow();
    if (!waitForActive(w))
        GTEST_SKIP() << "the window system did not activate the window, so no focus can move";
    forms::TextBox& download = box(*w, "txtDownl_KBps");
    forms::TextBox& upload = box(*w, "txtUpload_KBps");
    QWidget& accept = control<QWidget>(*w, "cmdScaleAccept");
    // Looks up the focus widget anew for each key, since the last key moved it and the receiver
    // may be a box's inner edit instead of the box.
    const auto key = [](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
    };
    download.SetFocus();
    ASSERT_TRUE(download.hasFocus());
    key(Qt::Key_Tab);
    EXPECT_TRUE(upload.hasFocus());
    key(Qt::Key_Tab);
    EXPECT_TRUE(accept.hasFocus());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(upload.hasFocus());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(download.hasFocus());
    // Each box was focused, and the focus came back to both. One child widget apiece shows that
    // the edit from the first time is used again, not joined by a second.
    EXPECT_EQ(download.findChildren<QWidget*>().size(), 1);
    EXPECT_EQ(upload.findChildren<QWidget*>().size(), 1);
}

// Follows the text boxes through the window's life by counting them after each operation. Once
// made they stay: closing the scale panel leaves its two in place.
TEST_F(WindowTest, TextBoxesAreMadeOnlyWhenTheirPanelOrTheLedBarsAreFirstShown)
{
    // By name; a bar's own by the bar's.
    const auto textBoxes = [](QWidget& w) {
        std::vector<std::string> names;
        for (const forms::TextBox* box : w.findChildren<forms::TextBox*>()) {
            // The text box inside an LED bar has no object name, so it is listed under its
            // parent's. Sorting then makes the comparison independent of the order in which the
            // boxes were made.
            const QWidget* named = box->objectName().isEmpty() ? box->parentWidget() : box;
            names.push_back(named->objectName().toStdString());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    frmMain* w = loadWithSettings({{"MaxDownloadSpeed", "30"}, {"MaxUploadSpeed", "25"}});
    ASSERT_TRUE(showsSpeedometers(*w));
    w->View_more_Click();
    w->View_more_Click();
    EXPECT_EQ(textBoxes(*w), std::vector<std::string>()) << "a window on speedometers holds none";

    w->ScaleSettings_Click();
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(textBoxes(*w), (std::vector<std::string>{"txtDownl_KBps", "txtUpload_KBps"}));
    EXPECT_TRUE(forms::Visible(box(*w, "txtDownl_KBps")));
    EXPECT_EQ(box(*w, "txtDownl_KBps").Text(), QStringLiteral("30"));
    EXPECT_EQ(box(*w, "txtUpload_KBps").Text(), QStringLiteral("25"));
    w->ScaleSettings_Click();
    EXPECT_EQ(textBoxes(*w).size(), 2);

    w->ShowAnalog_Digital(-1);
    EXPECT_EQ(textBoxes(*w), (std::vector<std::string>{"ctlDigDNL", "ctlDigUPL", "txtDownl_KBps", "txtUpload_KBps"}));
    EXPECT_TRUE(forms::Visible(ledUpload(*w).txtSpeedval()));
    EXPECT_TRUE(ledDownload(*w).picLED(3).isVisible());

    // A window loaded on LED bars has theirs from the start, the panel's still to come.
    w->Unload();
    newProgramRun();
    w = loadWithSettings({{"Skin", "DIGITAL"}});
    EXPECT_EQ(textBoxes(*w), (std::vector<std::string>{"ctlDigDNL", "ctlDigUPL"}));
    EXPECT_TRUE(ledUpload(*w).txtSpeedval().isVisible());
}

// The scale panel and its boxes are made as it first opens, with the full scales in them:
// an accept straight away keeps them.
TEST_F(WindowTest, AcceptRightAfterTheScalePanelFirstOpensKeepsTheFullScales)
{
    frmMain* w = loadWithSettings({{"MaxDownloadSpeed", "30"}, {"MaxUploadSpeed", "25"}});
    EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("cmdScaleAccept")), nullptr) << "made before it was asked for";
    w->ScaleSettings_Click();
    click(control<forms::CommandButton>(*w, "cmdScaleAccept"));
    EXPECT_EQ(downloader(*w).MaxValue(), 30);
    EXPECT_EQ(uploader(*w).MaxValue(), 25);
    EXPECT_EQ(setting(1, "MaxDownloadSpeed"), QStringLiteral("30"));
    EXPECT_EQ(setting(1, "MaxUploadSpeed"), QStringLiteral("25"));
    EXPECT_TRUE(boxes.boxes().empty());
}

// The panel and the LED bars are made on demand, and a new widget normally joins the end of the
// focus chain. Three orders of creation must still give one and the same tab order.
TEST_F(WindowTest, TabGoesFromTheCloseButtonThroughTheLedTextsToTheScalePanel)
{
    // The controls a tab reaches, in turn from the close button; a bar's text by the bar.
    const auto tabOrder = [](frmMain& w) {
        std::vector<std::string> names;
        QWidget* start = &control<QWidget>(w, "Command1");
        QWidget* at = start;
        // The walk ends when it is back at the close button; the limit of 500 keeps a chain that
        // never gets there from hanging the test.
        for (int n = 0; n < 500; ++n) {
            // Judges by focus policy alone and not by visibility, so controls of a closed panel
            // are listed too.
            if (at->focusPolicy() & Qt::TabFocus)
                names.push_back(at->objectName().isEmpty() ? at->parentWidget()->objectName().toStdString() + " text"
                                                           : at->objectName().toStdString());
            at = at->nextInFocusChain();
            if (at == start)
                break;
        }
        return names;
    };
    const std::vector<std::string> expected{"Command1",      "ctlDigUPL text", "ctlDigDNL text",
                                            "txtDownl_KBps", "txtUpload_KBps", "cmdScaleAccept"};
    enum class First { Panel, LedBars, LedBarsAtLoad };
    const struct
    {
        const char* what;
        First first;
    } cases[] = {{"panel, then LED bars", First::Panel},
                 {"LED bars, then panel", First::LedBars},
                 {"LED bars from the load", First::LedBarsAtLoad}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frmMain* w = loadWithSettings({{"Skin", c.first == First::LedBarsAtLoad ? "DIGITAL" : "ANALOGE"}});
        // The first case opens the panel and then switches, the second does it the other way
        // round, and the third opens the panel on a window already loaded with LED bars.
        if (c.first == First::Panel)
            w->ScaleSettings_Click();
        if (c.first != First::LedBarsAtLoad)
            w->ShowAnalog_Digital(-1);
        if (c.first != First::Panel)
            w->ScaleSettings_Click();
        EXPECT_EQ(tabOrder(*w), expected);
        w->Unload();
        newProgramRun();
    }
}

TEST_F(WindowTest, ARightButtonAnywhereOnTheWindowAsksForTheTrayMenu)
{
    frmMain* w = loadWithSettings();
    w->View_more_Click();
    const char* names[] = {"lblAdaptorType", "Label17", "fraInfo", "Command1"};
    for (const char* name : names)
        press(&control<QWidget>(*w, name), Qt::RightButton);
    // Inside a meter, on what it draws itself and on its own elements.
    press(&downloader(*w), Qt::RightButton);
    press(&ledUpload(*w).txtSpeedval(), Qt::RightButton);
    press(w, Qt::RightButton);
    // Four named controls, the meter, the text inside an LED bar and the window itself make seven
    // requests, one for each press. A left press must not add to them.
    EXPECT_EQ(menuRequests, 7);
    press(&label(*w, "lblAdaptorType"), Qt::LeftButton);
    EXPECT_EQ(menuRequests, 7);
    // The scale panel's boxes, made when it opens.
    w->ScaleSettings_Click();
    press(&box(*w, "txtUpload_KBps"), Qt::RightButton);
    EXPECT_EQ(menuRequests, 8);
    // And on the edit a box lays over itself once it is edited, which opens no menu of its
    // own over the tray's.
    QWidget& edit = box(*w, "txtUpload_KBps").edit();
    press(&edit, Qt::RightButton);
    EXPECT_EQ(menuRequests, 9);
    // A right click also brings a context menu event, which an edit would normally answer with a
    // menu of its own. It is sent separately here because press() sends nothing but the mouse
    // event.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(&edit, &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(WindowTest, AMenuThatUnloadsTheWindowFromItsRightClickIsSafe)
{
    frmMain* w = loadWithSettings();
    // The guarded pointer turns null when the window is destroyed, which lets the test tell
    // unloaded from deleted.
    QPointer<frmMain> guard(w);
    // The slot runs while the label's mouse press is still being handled, so the window is
    // unloaded from inside its own event.
    QObject::connect(w, &frmMain::menuAtCursorRequested, w, [w] { w->Unload(); });
    press(&label(*w, "Label17"), Qt::RightButton);
    // The window must be unloaded but still exist here, since the press has just returned through
    // it. Its deletion waits until flushDeletes runs.
    EXPECT_FALSE(guard->isLoaded());
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
}

// Pictures of the four looks, for a person to check.
TEST_F(WindowTest, Screenshots)
{
    // Sets the counters before the load, so the traffic added afterwards is counted from these
    // values.
    setCounters(5000000, 20000);
    frmMain* w = loadWithSettings({{"TotalRecieved", "123455789"}});
    addTraffic(5000, 2000);
    tick();
    addTraffic(6000, 2500);
    tick();
    addTraffic(4000, 2500);
    tick();

    // Hands the image back after saving it, so that a few sizes and colours can be checked without
    // a person looking.
    const auto save = [&](const char* file) {
        const QImage image = w->grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(testsupport::artifactPath(QString::fromLatin1(file))));
        return image;
    };
    const QImage analog = save("monitor_analog.png");
    // 3600 by 2160 twips at 15 to the pixel. The sizes here hold for a device pixel ratio of 1, as
    // grab returns device pixels.
    EXPECT_EQ(analog.size(), QSize(240, 144));
    // The window's own blue shows beside the meters.
    EXPECT_EQ(analog.pixelColor(239, 143), forms::RGB(0, 0, 192));

    w->View_more_Click();
    const QImage detail = save("monitor_detail.png");
    // The open detail panel makes the window 4700 twips high; 4700 / 15 is 313.3, cut to 313.
    EXPECT_EQ(detail.height(), 313);
    // The detail panel's red under its first caption row.
    EXPECT_EQ(detail.pixelColor(2, 1860 / 15 + 2), forms::RGB(192, 0, 0));

    w->ScaleSettings_Click();
    save("monitor_scale.png");

    // The switch also closes the scale panel, which is why the digital picture has the bare height
    // of 1050 / 15 = 70 pixels.
    w->ShowAnalog_Digital(-1);
    const QImage digital = save("monitor_digital.png");
    EXPECT_EQ(digital.size(), QSize(200, 70));
    w->View_more_Click();
    save("monitor_digital_detail.png");
}

} // namespace
