// SPDX-License-Identifier: GPL-3.0-or-later
// The 500 ms tick of a monitor window, driven tick by tick on scripted counters.

#include "monitor/counters.h"
#include "monitor_fixture.h"
#include "support/local_zone.h"
#include "support/log_capture.h"

#include <QRegularExpression>
#include <QTimer>
#include <QTimerEvent>

#include <string_view>

using monitortest::MonitorWindowTest;
using testsupport::interfaceIndex;

namespace {

// Drives the sampling tick of a monitor window by hand: a test scripts the interface counters,
// loads a window, moves traffic and calls tmrCount_Timer, then reads the meters, the labels and
// the saved settings. The load's readings are normally the baseline of the first tick, so traffic
// has to be added after the load. Ticks with traffic work in pairs: the needle takes the mean at
// the second one, and the LED bar shows the needle a tick later. The first tests check the
// arithmetic underneath without a window.
constexpr std::uint32_t Base = 5000000;

// Brings a window into one known state: loaded on counters set beforehand, with the bars and the
// detail panel in view. Tests that need hidden parts load the window themselves and call onScreen
// late or not at all.
class SamplingTest : public MonitorWindowTest
{
protected:
    // A window whose counters start at `received`, `sent` when it loads.
    frmMain* start(std::uint32_t received = Base, std::uint32_t sent = Base, const monitortest::Section& changes = {})
    {
        // Set before the load, which takes these readings as the baseline of the first tick.
        setCounters(received, sent);
        return onScreen(loadWithSettings(changes));
    }
    // A window is tested on what can be seen: the LED bars (the needles are kept while
    // hidden) and the open detail panel, whose hidden parts are only filled when shown.
    static frmMain* onScreen(frmMain* w)
    {
        w->ShowAnalog_Digital(-1);
        w->View_more_Click();
        return w;
    }
};

// A rise gives the difference: 0x100000100 - 0xFFFFFF00 = 0x200. A fall means that the counter
// began again at 0, so the new reading itself is the byte count: from 5000000000 to 1000 it is
// 1000. The new reading is the first argument of counterDelta.
TEST(CounterArithmetic, DeltaOfFullCountersCountsAFallAsAResetNeverAsAWrap)
{
    struct Case
    {
        const char* what;
        std::uint64_t last;
        std::uint64_t now;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"plain", 1000, 2000, 1000},
        {"no change", 77, 77, 0},
        {"past 2^32, where the low half wraps", 0xFFFFFF00u, 0x100000100u, 0x200},
        {"past 2^31, where the low half changes sign", 0x7FFFFF00u, 0x80000100u, 0x200},
        {"more than 4 GiB in one step", 1000000000, 7250000000, 6250000000},
        {"reset to 0", 5000000000, 0, 0},
        {"reset to a small value", 5000000000, 1000, 1000},
        {"a fall that stays above 2^32", 0x300000000u, 0x200001000u, 0x200001000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monitor::counterDelta(c.now, c.last), c.bytes) << c.what;
}

TEST(CounterArithmetic, RateOverExactlyOneTickIsTheOldFormulaDigitForDigit)
{
    using namespace std::chrono_literals;
    // Compared without a tolerance: dividing by 1024 and doubling are exact in a double, so 1000
    // bytes in 500 ms must give 1.953125 to the last bit.
    for (const std::uint64_t delta : {0ULL, 1ULL, 512ULL, 1000ULL, 1100ULL, 5000ULL, 123456789ULL, 6250000000ULL})
        EXPECT_EQ(monitor::rateOf(delta, 500ms), static_cast<double>(delta) / 1024 * 2) << delta;
}

TEST(CounterArithmetic, TotalsAndCounterTexts)
{
    // A megabyte here is 1000000 bytes, while the rates divide by 1024.
    EXPECT_EQ(monitor::megabytesText(0), QStringLiteral("0MB"));
    EXPECT_EQ(monitor::megabytesText(1000000), QStringLiteral("1MB"));
    EXPECT_EQ(monitor::megabytesText(123456789), QStringLiteral("123.456789MB"));
    // Totals under 100 bytes are written out, never "1E-06MB".
    EXPECT_EQ(monitor::megabytesText(1), QStringLiteral("0.000001MB"));
    EXPECT_EQ(monitor::megabytesText(42), QStringLiteral("0.000042MB"));
    EXPECT_EQ(monitor::megabytesText(99), QStringLiteral("0.000099MB"));
    // The value passed is signed, but the text is the unsigned reading of the same 32 bits: -1 is
    // 0xFFFFFFFF, which is 4294967295.
    EXPECT_EQ(monitor::counterText(-1), QStringLiteral("4294967295"));
    EXPECT_EQ(monitor::counterText(std::numeric_limits<std::int32_t>::min()), QStringLiteral("2147483648"));
    EXPECT_EQ(monitor::parseTotal(QStringLiteral("00123")), 123);
    EXPECT_EQ(monitor::parseTotal(QStringLiteral("?")), std::nullopt);
    EXPECT_EQ(monitor::parseTotal(QStringLiteral("1e30")), std::numeric_limits<std::int64_t>::max());
    // Eighteen nines have no exact double, the nearest being 1000000000000000000, so a total read
    // through a double would be one byte off.
    EXPECT_EQ(monitor::parseTotal(QStringLiteral("999999999999999999")), 999999999999999999LL);
    EXPECT_EQ(monitor::parseTotal(QStringLiteral(" 12.5 ")), 12);
    EXPECT_EQ(monitor::parseTotal(QStringLiteral("9007199254740992")), 9007199254740992LL);
}

// Totals as people edit them by hand: whatever denotes a whole number of bytes reads as
// that number; the rest stays unread, and the window counts from 0.
TEST(CounterArithmetic, HandEditedTotalsReadAsTheBytesTheyDenote)
{
    constexpr std::int64_t Top = std::numeric_limits<std::int64_t>::max();
    struct Case
    {
        const char* what;
        const char* text;
        std::optional<std::int64_t> bytes;
    };
    const Case cases[] = {
        {"grouped by commas", "7,777,777,777", 7777777777},
        {"grouped by dots", "7.777.777.777", 7777777777},
        {"grouped by apostrophes", "7'777'777'777", 7777777777},
        {"grouped by blanks, blanks around", "  7 777 777 777 ", 7777777777},
        {"one comma group", "1,234", 1234},
        {"one dot group, as the comma's", "7.777", 7777},
        {"one comma group, as the dot's", "7,777", 7777},
        {"one dot group with leading zeros", "007.777", 7777},
        {"one dot group, blanks around", " 12.345 ", 12345},
        {"a dot before two digits is a decimal point", "7.77", 8},
        {"a comma before four digits is a decimal point", "7,7775", 8},
        {"grouped by no-break spaces", "7\u00A0777\u00A0777\u00A0777", 7777777777},
        {"grouped by narrow no-break spaces", "7\u202F777\u202F777\u202F777", 7777777777},
        {"one narrow no-break space group", "7\u202F777", 7777},
        {"no-break spaces with a decimal comma", "7\u00A0777\u00A0777\u00A0777,5", 7777777778},
        {"a no-break space after the number", "7777777777\u00A0", 7777777777},
        {"a dot before three digits and an exponent is a decimal point", "7.777e3", 7777},
        {"a blank group before an exponent", "7 777e3", 7777000},
        {"grouped, with a decimal part", "7.777.777.777,4", 7777777777},
        {"grouped by commas, with a decimal point", "7,777,777,777.5", 7777777778},
        {"an exponent that is whole", "7.777777777e9", 7777777777},
        {"an exponent with a sign and a capital", "+7777777777E+0", 7777777777},
        {"leading zeros", "0007777777777", 7777777777},
        {"leading zeros in a grouped first group", "0007,777,777,777", 7777777777},
        {"19 digits, exact", "9223372036854775807", Top},
        {"just above 2^63", "9223372036854775808", Top},
        {"far above, grouped", "99,999,999,999,999,999,999,999", Top},
        {"far above, as an exponent", "1.5e300", Top},
        {"a fraction goes to the even byte", "2.5", 2},
        {"an exponent that leaves a fraction", "25e-1", 2},
        {"a tiny exponent", "1e-300", 0},
        {"mixed marks in the grouping", "7,777.777,777", std::nullopt},
        {"groups of the wrong size", "77,77,777", std::nullopt},
        {"a negative total", "-5", std::nullopt},
        {"no digits", "?", std::nullopt},
        {"text after the number", "12 bytes", std::nullopt},
        {"a dangling exponent", "12e", std::nullopt},
        {"two marks in a row", "7,,777", std::nullopt},
        {"a no-break space in the wrong place", "77\u00A077\u00A0777", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(monitor::parseTotal(QString::fromUtf8(c.text)), c.bytes) << c.text;
    }
}

TEST_F(SamplingTest, RateTextsOfTheFirstTickMeasureFromTheLoadReadings)
{
    struct Case
    {
        std::uint32_t bytes;
        const char* text;
    };
    for (const Case& c : {Case{1000, "2"}, Case{1100, "2.1"}, Case{512, "1"}, Case{3840, "7.5"}}) {
        SCOPED_TRACE(c.bytes);
        frmMain* w = start();
        // Moved after the load: the load's own readings are the baseline.
        addTraffic(c.bytes, c.bytes);
        tick();
        EXPECT_EQ(downloader(*w).NumericSpeed(), QString::fromLatin1(c.text));
        EXPECT_EQ(uploader(*w).NumericSpeed(), QString::fromLatin1(c.text));
        EXPECT_EQ(ledDownload(*w).txtSpeedval().text(), QString::fromLatin1(c.text));
        EXPECT_EQ(ledUpload(*w).txtSpeedval().text(), QString::fromLatin1(c.text));
        EXPECT_EQ(label(*w, "Label16").text(), QString::number(2 * c.bytes));
        w->Unload();
        newProgramRun();
    }
}

TEST_F(SamplingTest, RateIsTheBytesOverTheTimeThatReallyPassedSinceTheLastReading)
{
    using namespace std::chrono_literals;
    struct Case
    {
        const char* what;
        std::chrono::milliseconds interval;
        std::uint64_t bytes; // per tick, both ticks of the pair
        const char* text;
        double needle;
    };
    const Case cases[] = {
        {"on time", 500ms, 1000, "2", 1.9765625},
        {"on time, the old numbers", 500ms, 5000, "9.8", 9.7828125},
        {"late: 100 kB/s with the loop blocked", 1852ms, 189645, "100", 100.00005273015658},
        {"an hour suspended at 100 kB/s", std::chrono::hours(1), 368640000, "100", 100.0},
        {"early", 250ms, 1000, "3.9", 3.903125},
        {"6.25 GB in one tick", 500ms, 6250000000, "12207031.2", 12207031.225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frmMain* w = start(Base, Base, {{"MaxDownloadSpeed", "100000000"}});
        clock.setInterval(c.interval);
        std::uint64_t received = Base;
        for (int tick = 0; tick < 2; ++tick) {
            received += c.bytes;
            source.setFullOctets(interfaceIndex(1), received, Base);
            this->tick();
            EXPECT_EQ(downloader(*w).NumericSpeed(), QString::fromLatin1(c.text));
            EXPECT_EQ(ledDownload(*w).txtSpeedval().text(), QString::fromLatin1(c.text));
        }
        EXPECT_DOUBLE_EQ(downloader(*w).ActiveSpeed_line(), c.needle);
        EXPECT_EQ(label(*w, "Label16").text(), QString::number(2 * c.bytes));
        w->Unload();
        newProgramRun();
        clock.setInterval(500ms);
    }
}

TEST_F(SamplingTest, ATickRightAfterTheLastReadingLeavesItsBytesToTheNext)
{
    using namespace std::chrono_literals;
    frmMain* w = start();
    addTraffic(1000, 0);
    clock.setInterval(20ms);
    tick();
    EXPECT_EQ(label(*w, "Label16").text(), QStringLiteral("0"));
    addTraffic(1000, 0);
    clock.setInterval(480ms);
    tick();
    // 2000 bytes over the 500 ms since the load's reading.
    EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("3.9"));
    EXPECT_EQ(downloader(*w).ActiveSpeed_line(), 0.0) << "the tick too soon began a pair; this one ended it";
    EXPECT_EQ(label(*w, "Label16").text(), QStringLiteral("2000"));
}

// Each panel is made when it first opens; the ticks before keep what its labels would
// show, and it opens with the last of it: what a window whose panel was open all along
// shows.
TEST_F(SamplingTest, TheDetailPanelIsMadeAtItsFirstOpeningWithTheLastTexts)
{
    const auto run = [this](bool openFirst) {
        setCounters(5000, 700);
        frmMain* w = loadWithSettings();
        if (openFirst)
            w->View_more_Click();
        for (int i = 0; i < 3; ++i) {
            addTraffic(1000, 24);
            tick();
        }
        EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("fraInfo")) != nullptr, openFirst);
        if (!openFirst)
            w->View_more_Click();
        EXPECT_TRUE(forms::Visible(control<QWidget>(*w, "fraInfo")));
        EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("FraScale")), nullptr)
            << "the scale panel made before it was asked for";
        QStringList shown;
        for (const char* name : {"lblBytesReceived", "lblBytesSends", "Label16", "lblStatus", "lblMaxUP"})
            shown << label(*w, name).text();
        w->Unload();
        newProgramRun();
        return shown;
    };
    const QStringList openAllAlong = run(true);
    EXPECT_EQ(openAllAlong.value(0), QStringLiteral("8000"));
    EXPECT_EQ(openAllAlong.value(1), QStringLiteral("772"));
    EXPECT_EQ(run(false), openAllAlong);
}

// The windows of a set tick together on the host's one timer, and every table they read
// in that tick comes from one read of the system, however many windows there are.
TEST_F(SamplingTest, EveryWindowOfTheSetTicksFromOneReadOfTheTables)
{
    constexpr int Windows = 3;
    setAdaptorCount(Windows);
    std::vector<frmMain*> windows;
    for (int n = 1; n <= Windows; ++n) {
        setCounters(Base, Base, n);
        writeSection(n, monitortest::firstRunSection(n));
        windows.push_back(loadWindow());
    }
    int outside = 0;
    source.beforeCall = [&](ScriptedNetworkSource::Table, int) {
        if (!source.inSharedRead())
            ++outside;
    };
    source.resetCalls();
    const int before = source.sharedReads();
    for (int n = 1; n <= Windows; ++n)
        addTraffic(1000 * n, 500, n);
    tick();
    EXPECT_EQ(source.sharedReads() - before, 1);
    EXPECT_EQ(outside, 0) << "a table read outside the tick's one read";
    EXPECT_GE(source.calls(ScriptedNetworkSource::Table::Interfaces), Windows) << "every window refreshed";
    for (int n = 1; n <= Windows; ++n)
        EXPECT_EQ(windows[static_cast<std::size_t>(n - 1)]->panelValues().CurBytesUsed, QString::number(1000 * n + 500))
            << "window " << n;
    source.beforeCall = nullptr;
}

// A closed panel costs a tick no label sizing: its labels keep what they last showed while
// the window's values go on, and it opens again with the latest of them.
TEST_F(SamplingTest, AClosedDetailPanelIsDrawnAgainOnlyAsItOpens)
{
    setCounters(5000, 700);
    frmMain* w = loadWithSettings();
    w->View_more_Click();
    addTraffic(1000, 24);
    tick();
    ASSERT_EQ(label(*w, "Label16").text(), QStringLiteral("1024"));
    w->View_more_Click(); // closed
    addTraffic(1000, 24);
    tick();
    EXPECT_EQ(w->panelValues().CurBytesUsed, QStringLiteral("2048"));
    EXPECT_EQ(w->panelValues().BytesReceived, QStringLiteral("7000"));
    EXPECT_EQ(label(*w, "Label16").text(), QStringLiteral("1024")) << "a hidden label was sized";
    EXPECT_EQ(label(*w, "lblBytesReceived").text(), QStringLiteral("6000")) << "a hidden label was sized";
    w->View_more_Click();
    EXPECT_EQ(label(*w, "Label16").text(), QStringLiteral("2048"));
    EXPECT_EQ(label(*w, "lblBytesReceived").text(), QStringLiteral("7000"));
}

TEST_F(SamplingTest, AFullCounterThatFallsCountsTheBytesSinceItsResetAndTheDetailsStay32Bit)
{
    struct Case
    {
        const char* what;
        std::uint64_t before;
        std::uint64_t after;
        const char* used;
        const char* shownCounter;
    };
    const Case cases[] = {
        {"reset to 0", 5000000000, 0, "0", "0"},
        {"reset to a small value", 5000000000, 1000, "1000", "1000"},
        {"a real wrap of the low half", 0xFFFFFE00u, 0x100000200u, "1024", "512"},
        {"a fall that stays above 2^32", 0x300000000u, 0x200001000u, "8589938688", "4096"},
        {"6.25 GB in one tick", 1000000000, 7250000000, "6250000000", "2955032704"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source.setFullOctets(interfaceIndex(1), c.before, Base);
        frmMain* w = onScreen(loadWithSettings({{"TotalRecieved", "0"}}));
        source.setFullOctets(interfaceIndex(1), c.after, Base + 1);
        tick();
        EXPECT_EQ(label(*w, "Label16").text(), QString::number(QString::fromLatin1(c.used).toULongLong() + 1));
        EXPECT_EQ(label(*w, "lblBytesReceived").text(), QString::fromLatin1(c.shownCounter));
        w->Unload();
        EXPECT_EQ(setting(1, "TotalRecieved"), label(*w, "Label16").text());
        newProgramRun();
    }
}

TEST_F(SamplingTest, NeedleTakesThePairMeanAndTheLedBarFollowsATickLater)
{
    frmMain* w = start();
    addTraffic(5000, 0);
    tick();
    EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("9.8"));
    EXPECT_EQ(downloader(*w).ActiveSpeed_line(), 0.0) << "the first of a pair leaves the needle";

    addTraffic(6000, 0);
    tick();
    EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("11.7"));
    EXPECT_DOUBLE_EQ(downloader(*w).ActiveSpeed_line(), 10.759375);
    EXPECT_EQ(ledDownload(*w).CurrentValue(), 0.0) << "the bar shows the needle from before this tick";
    // The quiet direction shows 0 and its needle the mean of two quiet ticks.
    EXPECT_EQ(uploader(*w).NumericSpeed(), QStringLiteral("0"));
    EXPECT_EQ(uploader(*w).ActiveSpeed_line(), 0.0);

    addTraffic(100, 0);
    tick();
    EXPECT_EQ(ledDownload(*w).CurrentValue(), 11.0);
    EXPECT_EQ(ledDownload(*w).txtSpeedval().text(), QStringLiteral("0.2"));
    EXPECT_DOUBLE_EQ(downloader(*w).ActiveSpeed_line(), 10.759375) << "the first of the next pair";
}

TEST_F(SamplingTest, TrafficInOneDirectionPerTickAveragesBothNeedles)
{
    frmMain* w = start();
    addTraffic(5120, 0); // 10 kB/s down, nothing up
    tick();
    addTraffic(0, 2048); // nothing down, 4 kB/s up
    tick();
    EXPECT_DOUBLE_EQ(downloader(*w).ActiveSpeed_line(), 5.0);
    EXPECT_DOUBLE_EQ(uploader(*w).ActiveSpeed_line(), 2.0);
    EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("0"));
    EXPECT_EQ(uploader(*w).NumericSpeed(), QStringLiteral("4"));
}

TEST_F(SamplingTest, MeanAboveFullScaleStopsAtItAndTheBarGetsTheFullScale)
{
    frmMain* w = start(Base, Base, {{"MaxDownloadSpeed", "15"}});
    addTraffic(20480, 0); // 40 kB/s
    tick();
    addTraffic(20480, 0);
    tick();
    EXPECT_EQ(downloader(*w).ActiveSpeed_line(), 15.0);
    addTraffic(20480, 0);
    tick();
    EXPECT_EQ(ledDownload(*w).CurrentValue(), 15.0);
    EXPECT_EQ(ledDownload(*w).LitCount(), 10);
}

TEST_F(SamplingTest, FirstIdleTickZeroesTheMetersOnceAndKeepsEverythingElse)
{
    frmMain* w = start();
    addTraffic(5000, 3000);
    tick();
    addTraffic(6000, 3000);
    tick();
    addTraffic(4000, 1000);
    tick();
    ASSERT_GT(ledDownload(*w).CurrentValue(), 0.0);
    const QString received = label(*w, "lblBytesReceived").text();
    const QString used = label(*w, "Label16").text();
    const QString total = label(*w, "Label17").text();

    tick(); // idle
    EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("0"));
    EXPECT_EQ(uploader(*w).NumericSpeed(), QStringLiteral("0"));
    EXPECT_EQ(downloader(*w).ActiveSpeed_line(), 0.0);
    EXPECT_EQ(uploader(*w).ActiveSpeed_line(), 0.0);
    EXPECT_EQ(ledDownload(*w).CurrentValue(), 0.0);
    EXPECT_EQ(ledUpload(*w).CurrentValue(), 0.0);
    EXPECT_EQ(ledDownload(*w).txtSpeedval().text(), QStringLiteral("0"));
    EXPECT_EQ(ledUpload(*w).txtSpeedval().text(), QStringLiteral("0"));
    EXPECT_EQ(label(*w, "lblBytesReceived").text(), received);
    EXPECT_EQ(label(*w, "Label16").text(), used);
    EXPECT_EQ(label(*w, "Label17").text(), total);

    // Later idle ticks leave the meters alone.
    downloader(*w).setNumericSpeed(QStringLiteral("left alone"));
    tick();
    EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("left alone"));

    // The pair interrupted by the pause is completed by the next tick with traffic.
    addTraffic(2048, 0);
    tick();
    EXPECT_DOUBLE_EQ(downloader(*w).ActiveSpeed_line(), (7.8 + 4.0) / 2);
    // After traffic the next idle tick zeroes the meters again.
    tick();
    EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("0"));
}

TEST_F(SamplingTest, IdleZeroingRunsInItsOrderAndAFailingMeterClosesTheWindowSilently)
{
    frmMain* w = start();
    addTraffic(5000, 5000);
    tick();
    // The upload bar now cannot take a value: the zeroing fails at its fifth step.
    ledUpload(*w).setMaxVal(0);
    ledDownload(*w).setTxtSpeed(QStringLiteral("kept"));
    tick();
    EXPECT_FALSE(w->isLoaded());
    EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("0"));
    EXPECT_EQ(uploader(*w).NumericSpeed(), QStringLiteral("0")) << "the speedometers come before the bars";
    EXPECT_EQ(ledDownload(*w).txtSpeedval().text(), QStringLiteral("kept"));
    EXPECT_TRUE(boxes.boxes().empty());
    flushDeletes();
}

TEST_F(SamplingTest, CountersThatWrapOrChangeSignGiveTheTrueByteCount)
{
    struct Case
    {
        const char* what;
        std::uint32_t before;
    };
    for (const Case& c : {Case{"wrap at 2^32", 0xFFFFFE00u}, Case{"sign change at 2^31", 0x7FFFFE00u}}) {
        SCOPED_TRACE(c.what);
        frmMain* w = start(c.before, c.before);
        addTraffic(0x400, 0x200); // both cross
        tick();
        EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("2"));
        EXPECT_EQ(uploader(*w).NumericSpeed(), QStringLiteral("1"));
        EXPECT_EQ(label(*w, "Label16").text(), QStringLiteral("1536"));
        EXPECT_EQ(label(*w, "lblBytesReceived").text(), QString::number(c.before + 0x400u));
        w->Unload();
        newProgramRun();
    }
}

TEST_F(SamplingTest, BytesUsedAndTheRunningTotalInMegabytes)
{
    struct Case
    {
        const char* stored;
        std::uint32_t received;
        std::uint32_t sent;
        const char* shown;
    };
    const Case cases[] = {
        {"0", 600000, 400000, "1MB"},
        {"123455789", 600, 400, "123.456789MB"},
        {"garbage", 700, 300, "0.001MB"}, // no number: counts from 0
        {"-5000", 700, 300, "0.001MB"},   // no total is negative: counts from 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        frmMain* w = start(Base, Base, {{"TotalRecieved", c.stored}});
        EXPECT_EQ(label(*w, "Label17").text(), QStringLiteral("0"));
        EXPECT_EQ(label(*w, "Label16").text(), QStringLiteral("0"));
        addTraffic(c.received, c.sent);
        tick();
        EXPECT_EQ(label(*w, "Label17").text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(label(*w, "Label16").text(), QString::number(c.received + c.sent));
        w->Unload();
        newProgramRun();
    }
}

TEST_F(SamplingTest, ATotalAtTheTopOfItsRangeStopsThereInsteadOfWrapping)
{
    frmMain* w = start(Base, Base, {{"TotalRecieved", "9223372036854775000"}});
    addTraffic(600000, 400000);
    tick();
    EXPECT_EQ(label(*w, "Label17").text(), QStringLiteral("9223372036854.78MB"));
    w->Unload();
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("9223372036854775807"));
}

TEST_F(SamplingTest, DetailLabelsShowCountersUnsignedAndTheTimeOfTheLastTraffic)
{
    MIB_IFROW& r = row();
    r.dwInErrors = 0xFFFFFFF0u;
    r.dwOutErrors = 7;
    r.dwInUnknownProtos = 0x80000000u;
    r.dwSpeed = 4000000000u;
    frmMain* w = start(0xF0000000u, 12);
    EXPECT_EQ(label(*w, "lblBytesReceived").text(), QStringLiteral("4026531840"));
    EXPECT_EQ(label(*w, "lblErrRCV").text(), QStringLiteral("4294967280"));
    EXPECT_EQ(label(*w, "lblErrSND").text(), QStringLiteral("7"));
    EXPECT_EQ(label(*w, "lblUnkProtocols").text(), QStringLiteral("2147483648"));
    EXPECT_EQ(label(*w, "lblSpeedConnection").text(), QStringLiteral("4000000000"));
    EXPECT_EQ(label(*w, "lblAdaptorType").text().trimmed(), QStringLiteral("Ethernet"));
    EXPECT_EQ(label(*w, "lblStatus").text().trimmed(), QStringLiteral("Operational"));
    EXPECT_EQ(label(*w, "Label19").text(), QStringLiteral("Label19"));

    addTraffic(10, 10);
    r.dwOutErrors = 8;
    tick();
    EXPECT_EQ(label(*w, "lblErrSND").text(), QStringLiteral("8"));
    EXPECT_EQ(label(*w, "lblBytesSends").text(), QStringLiteral("22"));
    EXPECT_TRUE(label(*w, "Label19").text().contains(QRegularExpression(QStringLiteral("\\d"))));
    EXPECT_EQ(label(*w, "lblMaxDownLoadScale").text(), QStringLiteral("15"));
    EXPECT_EQ(label(*w, "lblMaxUP").text(), QStringLiteral("10"));
}

// Minutes and seconds past the hour of a time label, whatever the locale's format.
int secondsInHour(const QString& text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d{2}):(\\d{2})(?!.*:\\d)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
}

// How far the second label is ahead of the first, in seconds within an hour; both are
// ticks a moment apart, so what is left is the change of zone.
int aheadWithinHour(const QString& before, const QString& after)
{
    constexpr int Hour = 3600;
    return ((secondsInHour(after) - secondsInHour(before)) % Hour + Hour) % Hour;
}

// A zone changed while the program runs shows at the next tick with traffic, and a
// closed panel opened after one shows that tick's time in the zone the system has now;
// TZ stays as the environment gave it.
TEST_F(SamplingTest, TheTimeOfTheLastTrafficFollowsAChangeOfTheSystemZone)
{
    testsupport::LocalZone zone;
    if (!zone.whyNot().isEmpty())
        GTEST_SKIP() << qPrintable(zone.whyNot());
    constexpr std::int32_t HalfPastFive = 5 * 3600 + 30 * 60;
    constexpr std::int32_t QuarterToSix = 5 * 3600 + 45 * 60;
    // Ticks that follow each other come within this many seconds.
    constexpr int Slack = 60;
    ASSERT_TRUE(zone.set(0));
    frmMain* w = start();
    addTraffic(1000, 1000);
    tick();
    const QString atUtc = label(*w, "Label19").text();
    ASSERT_GE(secondsInHour(atUtc), 0) << qPrintable(atUtc);
    EXPECT_FALSE(qEnvironmentVariableIsSet("TZ")) << qgetenv("TZ").constData();

    ASSERT_TRUE(zone.set(HalfPastFive));
    addTraffic(1000, 1000);
    tick();
    const QString later = label(*w, "Label19").text();
    EXPECT_GE(aheadWithinHour(atUtc, later), 30 * 60) << qPrintable(atUtc) << " then " << qPrintable(later);
    EXPECT_LE(aheadWithinHour(atUtc, later), 30 * 60 + Slack) << qPrintable(atUtc) << " then " << qPrintable(later);

    w->View_more_Click();
    addTraffic(1000, 1000);
    tick();
    ASSERT_TRUE(zone.set(QuarterToSix));
    w->View_more_Click();
    const QString opened = label(*w, "Label19").text();
    EXPECT_GE(aheadWithinHour(atUtc, opened), 45 * 60) << qPrintable(atUtc) << " then " << qPrintable(opened);
    EXPECT_LE(aheadWithinHour(atUtc, opened), 45 * 60 + Slack) << qPrintable(atUtc) << " then " << qPrintable(opened);
    EXPECT_FALSE(qEnvironmentVariableIsSet("TZ")) << qgetenv("TZ").constData();
}

// Hidden meters and a closed panel are filled when they come into view, with what they
// would have shown had they been on screen all along: after traffic, after an idle tick
// that zeroed the meters, and when nothing moved since the load.
TEST_F(SamplingTest, MetersAndDetailsShownLateShowWhatTheyWouldHaveShownThroughout)
{
    struct Traffic
    {
        std::uint32_t down;
        std::uint32_t up;
    };
    const std::vector<std::vector<Traffic>> runs = {
        {{5000, 1000}, {3000, 0}, {7000, 2000}},
        {{5000, 1000}, {3000, 0}, {0, 0}},
        {{0, 0}},
        {},
    };
    const char* const details[]
        = {"lblAdaptorType", "lblSpeedConnection", "lblBytesReceived", "lblBytesSends",       "lblStatus", "lblErrRCV",
           "lblErrSND",      "lblUnkProtocols",    "lblMaxUP",         "lblMaxDownLoadScale", "Label16"};
    const auto shown = [&](const std::vector<Traffic>& ticks, bool late) {
        setCounters(Base, Base);
        frmMain* w = loadWithSettings();
        if (!late)
            onScreen(w);
        for (const Traffic& t : ticks) {
            addTraffic(t.down, t.up);
            tick();
        }
        if (late)
            onScreen(w);
        QStringList texts{ledDownload(*w).txtSpeedval().text(), ledUpload(*w).txtSpeedval().text(),
                          QString::number(ledDownload(*w).CurrentValue())};
        for (const char* name : details)
            texts << label(*w, name).text();
        w->Unload();
        newProgramRun();
        return texts;
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        const QStringList throughout = shown(runs[i], false);
        const QStringList late = shown(runs[i], true);
        EXPECT_EQ(late, throughout);
        // Every text was given by then (the full scales are first given at a tick).
        if (!runs[i].empty()) {
            EXPECT_FALSE(throughout.contains(QString())) << throughout.join(u'|').toStdString();
        }
    }
}

TEST_F(SamplingTest, LedBarsMadeAtTheSwitchShowWhatBarsShownFromTheLoadShow)
{
    struct Traffic
    {
        std::uint32_t down;
        std::uint32_t up;
    };
    const struct
    {
        const char* what;
        std::vector<Traffic> ticks;
        int litDown;
    } runs[] = {
        {"no tick", {}, 0},
        {"lit", {{5000, 1000}, {6000, 2000}, {100, 0}}, 7},
        {"lit, then lower", {{5000, 1000}, {6000, 2000}, {100, 0}, {2000, 500}, {100, 0}}, 1},
        {"lit, then idle", {{5000, 1000}, {6000, 2000}, {100, 0}, {0, 0}}, 0},
    };
    struct Bars
    {
        std::vector<QColor> leds; // both bars, LED 0 of each included
        QStringList texts;
        int litDown = 0;
        QImage download;
    };
    const auto shown = [&](const std::vector<Traffic>& ticks, bool fromLoad) {
        setCounters(Base, Base);
        frmMain* w = loadWithSettings({{"Skin", fromLoad ? "DIGITAL" : "ANALOGE"}});
        for (const Traffic& t : ticks) {
            addTraffic(t.down, t.up);
            tick();
        }
        if (!fromLoad) {
            EXPECT_TRUE(w->findChildren<forms::TextBox*>().empty()) << "bars under speedometers have no elements";
            w->ShowAnalog_Digital(-1);
        }
        Bars bars;
        for (ctlDigital* bar : {&ledDownload(*w), &ledUpload(*w)}) {
            EXPECT_TRUE(forms::Visible(bar->txtSpeedval()));
            for (int i = 0; i <= ctlDigital::LedCount; ++i)
                bars.leds.push_back(bar->picLED(i).BackColor());
            bars.texts << bar->txtSpeedval().text() << bar->Label1().Caption();
        }
        bars.litDown = ledDownload(*w).LitCount();
        bars.download = ledDownload(*w).grab().toImage();
        w->Unload();
        newProgramRun();
        return bars;
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        const Bars fromLoad = shown(run.ticks, true);
        const Bars late = shown(run.ticks, false);
        EXPECT_EQ(fromLoad.litDown, run.litDown);
        EXPECT_EQ(late.litDown, run.litDown);
        EXPECT_EQ(late.leds, fromLoad.leds);
        EXPECT_EQ(late.texts, fromLoad.texts);
        EXPECT_TRUE(late.download == fromLoad.download) << "the download bar drawn the same";
    }
}

// The timers as the program gives them to Qt, and what follows when each runs out: sent
// the timer event Qt would send, so nothing waits for the clock. The tick is the host's
// sampler's, one for the set, and runs only while a window listens.
TEST_F(SamplingTest, TheTickComesEvery500MsAndTheSaveEvery59999MsAndEachWorksWhenItRunsOut)
{
    struct Expected
    {
        const char* name;
        int interval;
        Qt::TimerType type;
    };
    // The tick measures the time that really passed, so it may share its wake-ups.
    const Expected timers[] = {{"tmrCount", 500, Qt::CoarseTimer}, {"Timer1", 59999, Qt::PreciseTimer}};
    const auto clockworkOf = [](forms::Timer& timer) -> QTimer& {
        auto* clockwork = timer.findChild<QTimer*>();
        if (!clockwork)
            throw std::runtime_error("a timer without its QTimer");
        return *clockwork;
    };
    const auto runOut = [&](forms::Timer& timer) {
        QTimerEvent event(clockworkOf(timer).timerId());
        QCoreApplication::sendEvent(&clockworkOf(timer), &event);
    };
    forms::Timer* tick = sampler.findChild<forms::Timer*>(QStringLiteral("tmrCount"));
    ASSERT_NE(tick, nullptr);
    const auto timerOf = [&](frmMain& w, const Expected& t) -> forms::Timer& {
        return t.name == std::string_view("tmrCount") ? *tick : control<forms::Timer>(w, t.name);
    };

    writeSection(1, monitortest::firstRunSection(1));
    setCounters(Base, Base);
    auto* unloaded = new frmMain(shared, sampler, dial, clock);
    for (const Expected& t : timers)
        EXPECT_FALSE(timerOf(*unloaded, t).Enabled()) << t.name << " runs before the load";
    unloaded->deleteLater();

    frmMain* w = start();
    for (const Expected& t : timers) {
        SCOPED_TRACE(t.name);
        forms::Timer& timer = timerOf(*w, t);
        EXPECT_TRUE(timer.Enabled());
        EXPECT_EQ(timer.Interval(), t.interval);
        const QTimer& clockwork = clockworkOf(timer);
        EXPECT_TRUE(clockwork.isActive());
        EXPECT_FALSE(clockwork.isSingleShot()) << "it runs again and again";
        EXPECT_EQ(clockwork.interval(), t.interval);
        EXPECT_EQ(timer.timerType(), t.type);
        EXPECT_EQ(clockwork.timerType(), t.type);
    }

    addTraffic(3000, 1000);
    runOut(*tick);
    EXPECT_EQ(label(*w, "Label16").text(), QStringLiteral("4000")) << "no tick when tmrCount ran out";
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("0")) << "the tick saves nothing";
    runOut(control<forms::Timer>(*w, "Timer1"));
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("4000")) << "no save when Timer1 ran out";

    w->Unload();
    runOut(*tick);
    EXPECT_FALSE(tick->Enabled()) << "the tick wakes the program with no window to tick";
    flushDeletes();
}

TEST_F(SamplingTest, SaveTimerWritesTheLoadedTextUntilTheFirstTrafficAndDigitsAfter)
{
    frmMain* w = start(Base, Base, {{"TotalRecieved", "00120"}});
    tick(); // idle
    w->Timer1_Timer();
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("00120"));
    addTraffic(2, 1);
    tick();
    w->Timer1_Timer();
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("123"));
}

TEST_F(SamplingTest, SaveTimerWritesLargeTotalsAsPlainDigits)
{
    frmMain* w = start(Base, Base, {{"TotalRecieved", "999999999999999999"}});
    addTraffic(1, 0);
    tick();
    w->Timer1_Timer();
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("1000000000000000000"));
}

TEST_F(SamplingTest, UnloadSavesTheTotalThenVisibilityThenMode)
{
    // No section at all: every key is appended in the order it is written.
    setCounters(Base, Base);
    frmMain* w = loadWindow();
    addTraffic(300, 200);
    tick();
    w->Unload();
    const QByteArray file = settingsFile();
    const qsizetype total = file.indexOf("TotalRecieved=500");
    const qsizetype shown = file.indexOf("ShowWindow=1");
    const qsizetype skin = file.indexOf("Skin=ANALOGE");
    ASSERT_GE(total, 0) << file.toStdString();
    EXPECT_LT(total, shown);
    EXPECT_LT(shown, skin);
}

TEST_F(SamplingTest, UnloadCountsWhatCrossedSinceTheLastTickBeforeItSaves)
{
    frmMain* w = start(Base, Base, {{"TotalRecieved", "00120"}});
    tick(); // idle
    w->Unload();
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("00120")) << "nothing moved: the text stays";

    newProgramRun();
    w = start(Base, Base, {{"TotalRecieved", "1000"}});
    addTraffic(3000, 2000);
    tick();
    // Up to 0.5 s of traffic after the last tick, at Exit, a signal or a logout.
    addTraffic(40000, 7000);
    const int readsBefore = source.lastReadings();
    w->Unload();
    EXPECT_EQ(source.lastReadings(), readsBefore + 1) << "one last reading";
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("53000"));
}

TEST_F(SamplingTest, AWindowWhoseAddressWentCountsItsInterfaceUpToItsClose)
{
    // The address goes, the interface stays and goes on counting: the window's number is
    // beyond the count now, but its counters are still there to be read by interface.
    setAdaptorCount(2);
    writeSection(2, monitortest::firstRunSection(2));
    frmMain* first = start();
    setCounters(Base, Base, 2);
    frmMain* second = loadWindow();
    addTraffic(1000, 1000, 2);
    tick();
    addTraffic(6000, 4000, 2);
    source.addresses().pop_back();
    tick(); // the refresh finds its record gone
    addTraffic(500, 0, 2);
    tick(); // AdaptorError: the window closes and asks for a reload
    EXPECT_FALSE(second->isLoaded());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(setting(2, "TotalRecieved"), QStringLiteral("12500"));
    EXPECT_TRUE(first->isLoaded());
    flushDeletes();
}

TEST_F(SamplingTest, AWindowWhoseInterfaceWasRemovedCountsUpToTheSystemsLastWordOnIt)
{
    struct Case
    {
        const char* what;
        bool notice;
        std::uint64_t receivedAtRemoval;
        std::uint64_t sentAtRemoval;
        const char* total;
    };
    // The last tick read Base + 1000 both ways.
    const Case cases[] = {
        {"the removal notice gives both counters", true, Base + 9000, Base + 3000, "12000"},
        {"a veth pair's received bytes went with its peer", true, 0, Base + 3000, "4000"},
        {"no notice came", false, 0, 0, "2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newProgramRun();
        setAdaptorCount(2);
        writeSection(2, monitortest::firstRunSection(2));
        start();
        setCounters(Base, Base, 2);
        frmMain* second = loadWindow();
        addTraffic(1000, 1000, 2);
        tick();
        source.forgetRemovals();
        if (c.notice)
            source.setOctetsAtRemoval(interfaceIndex(2), c.receivedAtRemoval, c.sentAtRemoval);
        setAdaptorCount(1); // interface 12 goes with its address
        tick();
        tick(); // the refresh finds its record gone
        tick(); // AdaptorError
        EXPECT_FALSE(second->isLoaded());
        EXPECT_EQ(setting(2, "TotalRecieved"), QString::fromLatin1(c.total));
        flushDeletes();
    }
}

TEST_F(SamplingTest, AnyFailureInTheTickClosesOnlyThatWindowWithoutAMessage)
{
    setAdaptorCount(2);
    writeSection(2, monitortest::firstRunSection(2));
    frmMain* first = start();
    frmMain* second = loadWindow();
    ASSERT_TRUE(second->isLoaded());
    testsupport::LogCapture log;
    // A full scale of 0 on the first window's LED bar: its tick with traffic fails there.
    ledDownload(*first).setMaxVal(0);
    addTraffic(1000, 1000, 1);
    tick();
    EXPECT_FALSE(first->isLoaded());
    EXPECT_TRUE(second->isLoaded());
    EXPECT_EQ(reloads, 0);
    for (const auto& box : boxes.boxes())
        ADD_FAILURE() << "message shown: " << box.text.toStdString();
    // Only on stderr, where a journal keeps it.
    const QStringList said = log.warnings("kelparo.monitor");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(
        said.front().startsWith(QStringLiteral("the window of adapter 1 (198.51.100.11) closed: its update failed (")))
        << qPrintable(said.front());
    flushDeletes();
}

TEST_F(SamplingTest, AnAddedAdapterIsNoticedAtTheNextIdleTickAndReloadsTheSet)
{
    start();
    setAdaptorCount(2);
    addTraffic(100, 100);
    tick(); // the refresh sees two adapters; traffic, so nothing is noticed
    EXPECT_EQ(reloads, 0);
    tick(); // idle
    EXPECT_EQ(reloads, 1);
}

TEST_F(SamplingTest, AFallenAdapterCountReloadsTheSetAtTheNextTrafficTick)
{
    setAdaptorCount(2);
    writeSection(2, monitortest::firstRunSection(2));
    frmMain* w = start();
    frmMain* second = loadWindow();
    source.addresses().pop_back(); // adapter 2 goes
    addTraffic(100, 100);
    tick(); // the refresh finds one adapter
    EXPECT_EQ(reloads, 0);
    const QString used = label(*w, "Label16").text();
    addTraffic(100, 100);
    tick();
    // Window 1 notices the fall; window 2, beyond the count now, goes and asks too.
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(w->isLoaded()) << "the reload replaces it, not the tick";
    EXPECT_EQ(label(*w, "Label16").text(), used) << "the tick ends at the reload";
    EXPECT_FALSE(second->isLoaded());
}

TEST_F(SamplingTest, AnInterfaceTakingOverTheWindowsNumberReloadsTheSetWithoutCounting)
{
    // Window 2 measures interface 12. An address appears on interface 5, which sorts first:
    // adapter 2 is now interface 11, whose counters say nothing of interface 12.
    setAdaptorCount(2);
    writeSection(1, monitortest::firstRunSection(1));
    writeSection(2, monitortest::firstRunSection(2));
    setCounters(1000, 1000, 1);
    setCounters(5000, 5000, 2);
    frmMain* first = loadWindow();
    frmMain* w = loadWindow();
    ASSERT_EQ(w->AdaptorNumber(), 2);
    ASSERT_EQ(first->AdaptorNumber(), 1);
    source.interfaces().insert(source.interfaces().begin(), ScriptedNetworkSource::interfaceRow(5));
    source.addresses().push_back(ScriptedNetworkSource::addressRow("198.51.100.5", 5));
    addTraffic(3000000000u, 3000000000u, 1);

    tick();
    // Both numbers stand for other interfaces now: each window asks.
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(w->panelValues().CurBytesUsed, QStringLiteral("0")) << "nothing of interface 11 is counted";
    w->Unload();
    EXPECT_EQ(setting(2, "TotalRecieved"), QStringLiteral("0"));
}

TEST_F(SamplingTest, AReadingOfAnotherInterfaceAtTheStartIsNeverCountedFrom)
{
    // The load's refresh finds our interface; an address that comes on interface 5, which
    // sorts first, just before the start of monitoring gives our number to it, and it goes
    // again. Interface 5 reads 3 GB: none of that is ever a baseline or a delta.
    setCounters(Base, Base);
    writeSection(1, monitortest::firstRunSection(1));
    const auto flapper = [](DWORD bytes) {
        MIB_IFROW row = ScriptedNetworkSource::interfaceRow(5);
        row.dwInOctets = bytes;
        row.dwOutOctets = bytes;
        return row;
    };
    // The number of the interface read that the start of monitoring makes.
    {
        frmMain* dry = loadWindow();
        dry->Unload();
        newProgramRun();
    }
    const int startRead = source.calls(ScriptedNetworkSource::Table::Interfaces);
    source.resetCalls();
    source.beforeCall = [&](ScriptedNetworkSource::Table table, int call) {
        if (table == ScriptedNetworkSource::Table::Interfaces && call == startRead) {
            source.interfaces().insert(source.interfaces().begin(), flapper(3000000000u));
            source.addresses().push_back(ScriptedNetworkSource::addressRow("198.51.100.5", 5));
        }
    };
    frmMain* w = loadWindow();
    source.beforeCall = nullptr;
    source.interfaces().erase(source.interfaces().begin());
    source.addresses().pop_back();

    addTraffic(1000, 1000);
    tick(); // our first reading: counting starts here
    EXPECT_EQ(w->panelValues().CurBytesUsed, QStringLiteral("0"));
    addTraffic(300, 200);
    tick();
    EXPECT_EQ(w->panelValues().CurBytesUsed, QStringLiteral("500"));
    EXPECT_EQ(reloads, 0);
}

TEST_F(SamplingTest, ANewWindowSetGoesOnFromTheLastReadingsSoNoByteIsLost)
{
    frmMain* w = start();
    addTraffic(5000, 1000);
    tick();
    // What crosses after the last counted tick: the unload counts it.
    addTraffic(70000, 30000);
    w->Unload();
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("106000"));
    // What crosses while the set is rebuilt: the new window goes on from that reading.
    addTraffic(8000, 2000);
    newWindowSet();
    w = loadWindow();
    EXPECT_EQ(w->panelValues().CurBytesUsed, QStringLiteral("0"));
    addTraffic(2000, 1000);
    tick();
    EXPECT_EQ(w->panelValues().CurBytesUsed, QStringLiteral("13000"));
    // The mean over the second since the unload's reading: the new window's load and its
    // first tick.
    EXPECT_EQ(downloader(*w).NumericSpeed(), QStringLiteral("9.8"));
    w->Unload();
    EXPECT_EQ(setting(1, "TotalRecieved"), QStringLiteral("119000"));
}

TEST_F(SamplingTest, ReadingsOfInterfacesLongGoneMakeRoomForNewOnes)
{
    // Interfaces that came and went, each under an index of its own.
    for (DWORD index = 1000; index < 1000 + WindowSet::MaxReadings; ++index)
        shared.LastReadings[index] = {1, 1, std::chrono::seconds(index)};
    frmMain* w = start();
    EXPECT_EQ(shared.LastReadings.size(), WindowSet::MaxReadings);
    EXPECT_EQ(shared.LastReadings.count(1000), 0u) << "the oldest went";
    ASSERT_EQ(shared.LastReadings.count(interfaceIndex(1)), 1u);
    addTraffic(1000, 0);
    tick();
    EXPECT_EQ(label(*w, "Label16").text(), QStringLiteral("1000"));
}

TEST_F(SamplingTest, TwoWindowsOnOneInterfaceNeverCountTheSameBytesTwice)
{
    // In a set built while an address flaps, two windows may stand for one interface for a
    // moment; they count from one reading, so each byte goes to one of them.
    setCounters(Base, Base);
    frmMain* first = loadWithSettings();
    frmMain* second = loadWindow();
    ASSERT_EQ(second->AdaptorNumber(), 2);
    // Number 2 has no adapter; instead a second window that takes the first one's number,
    // as a set built in the middle of a flap can have.
    second->Unload();
    shared.LoadedWindowCount = first->AdaptorNumber() - 1;
    second = loadWindow();
    ASSERT_EQ(second->AdaptorNumber(), first->AdaptorNumber());
    std::uint64_t moved = 0;
    for (int tick = 0; tick < 6; ++tick) {
        addTraffic(1000 + 100 * tick, 0);
        moved += 1000 + 100 * tick;
        // Each tick of the set ticks both; the second one of a step finds nothing new.
        for (int again = 0; again <= tick % 2; ++again)
            this->tick();
    }
    EXPECT_EQ(first->panelValues().CurBytesUsed.toULongLong() + second->panelValues().CurBytesUsed.toULongLong(),
              moved);
}

TEST_F(SamplingTest, AdaptorErrorInTheMiddleOfTheTickUnloadsTheWindowAndEndsTheTick)
{
    setAdaptorCount(2);
    writeSection(2, monitortest::firstRunSection(2));
    frmMain* first = start();
    setCounters(Base, Base, 2);
    QPointer<frmMain> second = loadWindow();
    ASSERT_EQ(second->AdaptorNumber(), 2);
    ASSERT_EQ(shared.LoadedWindowCount, 2);

    source.addresses().pop_back(); // adapter 2 goes
    tick();                        // the refresh finds its record gone: nothing is counted
    EXPECT_EQ(second->panelValues().CurBytesUsed, QStringLiteral("0"));
    EXPECT_TRUE(second->isLoaded());

    tick(); // choosing adapter 2 now raises AdaptorError
    EXPECT_FALSE(second->isLoaded());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(shared.LoadedWindowCount, 1);
    EXPECT_TRUE(first->isLoaded());
    flushDeletes();
    EXPECT_TRUE(second.isNull());
    // The settings of the closed window were saved by its unload.
    EXPECT_EQ(setting(2, "ShowWindow"), QStringLiteral("1"));
}

TEST_F(SamplingTest, TicksOfAnUnloadedWindowDoNothing)
{
    frmMain* w = start();
    w->Unload();
    addTraffic(100, 100);
    tick();
    w->Timer1_Timer();
    EXPECT_EQ(label(*w, "Label16").text(), QStringLiteral("0"));
    flushDeletes();
}

} // namespace
