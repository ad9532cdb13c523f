// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/ip_statistics.h"

#include "platform/network_source.h"
#include "support/fakes/msgbox_recorder.h"
#include "support/fakes/scripted_network_source.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <limits>
#include <memory>

using Table = ScriptedNetworkSource::Table;
using Fault = ScriptedNetworkSource::Fault;
using S = ScriptedNetworkSource;

namespace {

// Runs clsIPStatistics against scripted address and interface tables. A test sets rows on a fake
// source, builds the statistics object, picks an adapter by its 1-based number and compares what
// the getters return. Changes to the tables show up in the records through Update_Adaptors_Stat,
// so tests of running behaviour edit the rows, update, then read again. Failures reach the tests
// by three routes: a StatisticsError, the AdaptorError signal, or a message box caught by the
// recorder.
const QString kNoType(15, QChar(0));
// Null characters, not spaces: a record that exists but was not filled returns these fixed-width
// texts, while reading with no record gives an empty string. The two constants let tests tell
// those states apart.
const QString kNoStatus(20, QChar(0));

// GoogleTest builds a new fixture for each test, so rows, faults, call counts and recorded boxes
// start fresh. Statistics objects are locals of the test bodies and keep using the source they
// were given; they are destroyed before it.
class Statistics : public ::testing::Test
{
protected:
    // lo (1, 127.0.0.1) and an Ethernet interface 2 (192.0.2.10/24) with traffic.
    void typicalMachine()
    {
        source.setAddressRows({S::addressRow("127.0.0.1", 1, "255.0.0.0"),
                               S::addressRow("192.0.2.10", 2, "255.255.255.0", "192.0.2.255")});
        MIB_IFROW lo = S::interfaceRow(1, MIB_IF_TYPE_LOOPBACK, 0);
        // Traffic on loopback is deliberately not zero: the localhost record must still read 0,
        // which a zero here could not show.
        lo.dwInOctets = 555;
        MIB_IFROW eth = S::interfaceRow(2, MIB_IF_TYPE_ETHERNET, 100000000);
        // The five counters all differ, so a getter wired to the wrong field fails its comparison.
        eth.dwInOctets = 123456;
        eth.dwOutOctets = 7890;
        eth.dwInErrors = 3;
        eth.dwOutErrors = 4;
        eth.dwInUnknownProtos = 5;
        // Interface 2 goes in ahead of loopback, yet loopback is expected as adapter 1, so
        // numbering cannot simply follow this list.
        source.setInterfaceRows({eth, lo});
    }

    ScriptedNetworkSource source;
    forms::MsgBoxRecorder boxes;
};

// Holds when no record can be read: nothing chosen yet, or no adapters left. The text checks want
// empty strings, so an unfilled record with its null-character texts would fail here.
void expectEmptyReads(const clsIPStatistics& stats)
{
    EXPECT_EQ(stats.BytesRecieved(), 0);
    EXPECT_EQ(stats.BytesSends(), 0);
    EXPECT_EQ(stats.ErrorPacketsRcv(), 0);
    EXPECT_EQ(stats.ErrorPacketsSnd(), 0);
    EXPECT_EQ(stats.UnknowProtocolsRvc(), 0);
    EXPECT_EQ(stats.Connection_Speed(1), 0.0);
    EXPECT_EQ(stats.Local_IP(), QString());
    EXPECT_EQ(stats.Subnet(), QString());
    EXPECT_EQ(stats.BroadcastAddr(), QString());
    EXPECT_EQ(stats.Interface_Type(), QString());
    EXPECT_EQ(stats.OperationStatus(), QString());
}

} // namespace

TEST_F(Statistics, TypicalMachineNumbersLoopbackFirstAndFillsTheEthernetRecord)
{
    typicalMachine();
    clsIPStatistics stats(source);
    ASSERT_EQ(stats.Found_Adaptors(), 2);
    // Finding adapters does not choose one: the choice stays 0, and reads stay empty, until
    // setChoose_Adaptor is called.
    EXPECT_EQ(stats.Choose_Adaptor(), 0);
    expectEmptyReads(stats);

    stats.setChoose_Adaptor(1);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("127.0.0.1 (localhost)"));
    EXPECT_EQ(stats.BytesRecieved(), 0) << "the localhost record stays empty";
    EXPECT_EQ(stats.Subnet(), QString());
    EXPECT_EQ(stats.Interface_Type(), kNoType);
    EXPECT_EQ(stats.OperationStatus(), kNoStatus);

    stats.setChoose_Adaptor(2);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("192.0.2.10 By Quorrin"));
    EXPECT_EQ(stats.Subnet(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(stats.BroadcastAddr(), QStringLiteral("192.0.2.255"));
    EXPECT_EQ(stats.Interface_Type(), QStringLiteral("Ethernet       "));
    EXPECT_EQ(stats.OperationStatus(), QStringLiteral("Operational         "));
    EXPECT_EQ(stats.BytesRecieved(), 123456);
    EXPECT_EQ(stats.BytesSends(), 7890);
    EXPECT_EQ(stats.ErrorPacketsRcv(), 3);
    EXPECT_EQ(stats.ErrorPacketsSnd(), 4);
    EXPECT_EQ(stats.UnknowProtocolsRvc(), 5);
    EXPECT_EQ(stats.Connection_Speed(1), 100000000.0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Statistics, TheAddressARecordShowsIsWrittenOnlyWhenTheAddressChanges)
{
    typicalMachine();
    clsIPStatistics stats(source);
    stats.setChoose_Adaptor(2);
    // Keeping this copy holds the string's buffer alive, so a newly written text could not land at
    // the same address. isSharedWith is therefore true only if the record still has its old
    // string; comparing the text alone would also pass after a rewrite.
    const QString shown = stats.Local_IP();
    stats.Update_Adaptors_Stat();
    EXPECT_EQ(stats.Local_IP(), shown);
    EXPECT_TRUE(stats.Local_IP().isSharedWith(shown)) << "the same address: the same text";
    stats.setChoose_Adaptor(1);
    const QString loopback = stats.Local_IP();
    stats.Update_Adaptors_Stat();
    EXPECT_TRUE(stats.Local_IP().isSharedWith(loopback));

    source.setAddressRows(
        {S::addressRow("127.0.0.1", 1, "255.0.0.0"), S::addressRow("192.0.2.77", 2, "255.255.255.0", "192.0.2.255")});
    // Adapter 1 is still the chosen one during this update, so the new address appearing on
    // adapter 2 shows that records other than the chosen one are refreshed too.
    stats.Update_Adaptors_Stat();
    stats.setChoose_Adaptor(2);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("192.0.2.77 By Quorrin"));
}

// Of eight interfaces only 1, 4 and 7 have an address, so they become adapters 1, 2 and 3. The
// adapter number is thus neither the interface index nor the row position.
TEST_F(Statistics, UnaddressedInterfacesTakeNoAdapterNumber)
{
    // lo, an unused ifb0 and eth0, then more interfaces than five rows, mixed.
    source.setAddressRows({S::addressRow("127.0.0.1", 1, "255.0.0.0"), S::addressRow("198.51.100.4", 4),
                           S::addressRow("203.0.113.9", 7)});
    std::vector<MIB_IFROW> rows;
    for (DWORD index = 1; index <= 8; ++index) {
        MIB_IFROW row = S::interfaceRow(index);
        // The counter encodes the index, so a read tells which row filled the record: adapter 2
        // must give 4000, from interface 4.
        row.dwInOctets = 1000 * index;
        rows.push_back(row);
    }
    source.setInterfaceRows(rows);
    clsIPStatistics stats(source);
    ASSERT_EQ(stats.Found_Adaptors(), 3);
    stats.setChoose_Adaptor(2);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("198.51.100.4 By Quorrin"));
    EXPECT_EQ(stats.BytesRecieved(), 4000);
    stats.setChoose_Adaptor(3);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("203.0.113.9 By Quorrin"));
    EXPECT_EQ(stats.BytesRecieved(), 7000);
}

TEST_F(Statistics, ChoiceBelowOneSaysSoAndChoosesOne)
{
    typicalMachine();
    clsIPStatistics stats(source);
    for (qint32 value : {0, -3}) {
        // Each round expects exactly one box, so the box from the round before has to go first.
        boxes.clear();
        // Starting from 2 makes the final value of 1 a real change and not a leftover.
        stats.setChoose_Adaptor(2);
        stats.setChoose_Adaptor(value);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("adaptor To low "));
        EXPECT_EQ(boxes.boxes()[0].icon, forms::MsgIcon::None);
        EXPECT_EQ(boxes.boxes()[0].title, forms::ApplicationTitle());
        EXPECT_EQ(stats.Choose_Adaptor(), 1);
    }
}

TEST_F(Statistics, ChoiceAboveTheCountRaisesAdaptorErrorAndKeepsTheChoice)
{
    typicalMachine();
    clsIPStatistics stats(source);
    stats.setChoose_Adaptor(2);
    std::vector<qint16> codes;
    // A functor connected without a context object runs directly inside the emit, so the codes can
    // be read as soon as setChoose_Adaptor returns.
    QObject::connect(&stats, &clsIPStatistics::AdaptorError, [&codes](qint16 code) { codes.push_back(code); });
    stats.setChoose_Adaptor(3);
    // Comparing the whole vector checks both the code and that the signal came once. Choice 3 is
    // the first one past the count of 2.
    EXPECT_EQ(codes, std::vector<qint16>{1});
    EXPECT_EQ(stats.Choose_Adaptor(), 2);
    EXPECT_EQ(stats.BytesRecieved(), 123456);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Statistics, HandlerMayReleaseTheOwnerDuringAdaptorError)
{
    typicalMachine();
    // deleteLater, as the window does, and an outright delete of the owner.
    for (bool later : {true, false}) {
        auto* owner = new QObject;
        // The statistics object is a child of the owner, so deleting the owner in the handler
        // destroys the emitter while setChoose_Adaptor is still on the stack. That method must not
        // touch its members after the emit.
        auto* stats = new clsIPStatistics(source, owner);
        // QPointer turns null when the object dies, which lets the test check the deletion without
        // touching freed memory.
        QPointer<QObject> watch(owner);
        QObject::connect(stats, &clsIPStatistics::AdaptorError, owner, [owner, later](qint16) {
            if (later)
                owner->deleteLater();
            else
                delete owner;
        });
        stats->setChoose_Adaptor(9);
        // No event loop runs here, so the deleteLater request has to be delivered by hand. In the
        // second round the owner is already gone and has nothing pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull()) << (later ? "deleteLater" : "delete");
    }
}

TEST_F(Statistics, NameTablesGiveFixedWidthTexts)
{
    // Each code is used as both interface type and operational status, so one row checks both
    // tables. Code 5, for example, has no type name but is the status "Operational". Codes without
    // a name give spaces at full width, 15 for types and 20 for statuses, unlike the null
    // characters of an unfilled record.
    const struct
    {
        DWORD code;
        const char* type;
        const char* status;
    } cases[] = {
        {0, "               ", "Not operational     "},  {1, "Other          ", "Unreachable         "},
        {2, "               ", "Disconnected        "},  {3, "               ", "Connecting          "},
        {4, "               ", "Connected           "},  {5, "               ", "Operational         "},
        {6, "Ethernet       ", "                    "},  {7, "               ", "                    "},
        {9, "Tokenring      ", "                    "},  {15, "FDDI           ", "                    "},
        {23, "PPP            ", "                    "}, {24, "Loopback       ", "                    "},
        {28, "Slip           ", "                    "}, {71, "               ", "                    "},
    };
    for (const auto& c : cases) {
        source.setAddressRows({S::addressRow("198.51.100.1", 3)});
        source.setInterfaceRows({S::interfaceRow(3, c.code, 0, c.code)});
        clsIPStatistics stats(source);
        stats.setChoose_Adaptor(1);
        EXPECT_EQ(stats.Interface_Type(), QString::fromLatin1(c.type)) << "code " << c.code;
        EXPECT_EQ(stats.OperationStatus(), QString::fromLatin1(c.status)) << "code " << c.code;
    }
}

TEST_F(Statistics, CountersKeepTheirBitsAndReadNegativeFromTwoToThe31)
{
    source.setAddressRows({S::addressRow("198.51.100.1", 3)});
    MIB_IFROW row = S::interfaceRow(3);
    // The getters return the same 32 bits as a signed number. 0x80000000 becomes the smallest
    // qint32, 0xFFFFFFFF becomes -1 and 0xFFFFFFFE becomes -2, while 0x7FFFFFFF is the last value
    // to stay positive. Clamping or a conversion by value would break these results.
    row.dwInOctets = 0x80000000u;
    row.dwOutOctets = 0xFFFFFFFFu;
    row.dwInErrors = 0x7FFFFFFFu;
    row.dwOutErrors = 0x80000001u;
    row.dwInUnknownProtos = 0xFFFFFFFEu;
    source.setInterfaceRows({row});
    clsIPStatistics stats(source);
    stats.setChoose_Adaptor(1);
    EXPECT_EQ(stats.BytesRecieved(), std::numeric_limits<qint32>::min());
    EXPECT_EQ(stats.BytesSends(), -1);
    EXPECT_EQ(stats.ErrorPacketsRcv(), std::numeric_limits<qint32>::max());
    EXPECT_EQ(stats.ErrorPacketsSnd(), std::numeric_limits<qint32>::min() + 1);
    EXPECT_EQ(stats.UnknowProtocolsRvc(), -2);
}

// One addressed interface whose source answers any full counters it is told to.
class FullCounterSource final : public NetworkSource
{
public:
    // Index 3 matches the interface index in the address row below; without that match the record
    // would have no interface to take counters from.
    MIB_IFROW row = S::interfaceRow(3);
    std::optional<OctetCounters> full;

    std::optional<std::vector<MIB_IPADDRROW>> addressRows() override
    {
        return std::vector<MIB_IPADDRROW>{S::addressRow("198.51.100.1", 3)};
    }
    std::optional<std::vector<MIB_IFROW>> interfaceRows() override { return std::vector<MIB_IFROW>{row}; }
    std::optional<OctetCounters> fullOctets(DWORD index) const override
    {
        // Returned as set, even when it disagrees with the 32-bit fields of the row; the third
        // case below depends on that.
        return index == row.dwIndex ? full : std::nullopt;
    }
};

// Full counters are taken only if their low 32 bits agree with the row. 0x500001000 ends in
// 0x00001000 and matches. 0x500002000 ends in 0x00002000 and does not, so both directions fall
// back to 32 bits, even though the outgoing value 0x280000000 still matches its row.
TEST(StatisticsFullCounters, RecordCarriesTheFullCountersOfItsRowOrElseThe32BitOnes)
{
    forms::MsgBoxRecorder boxes;
    FullCounterSource source;
    source.row.dwInOctets = 0x00001000u;
    source.row.dwOutOctets = 0x80000000u;
    struct Case
    {
        const char* what;
        std::optional<OctetCounters> full;
        quint64 in;
        quint64 out;
    };
    const Case cases[] = {
        {"full counters of this row", OctetCounters{0x500001000u, 0x280000000u}, 0x500001000u, 0x280000000u},
        {"none: the 32 bits", std::nullopt, 0x1000u, 0x80000000u},
        {"of another reading: the 32 bits", OctetCounters{0x500002000u, 0x280000000u}, 0x1000u, 0x80000000u},
    };
    for (const Case& c : cases) {
        source.full = c.full;
        clsIPStatistics stats(source);
        stats.setChoose_Adaptor(1);
        EXPECT_EQ(stats.BytesRecieved64(), c.in) << c.what;
        EXPECT_EQ(stats.BytesSends64(), c.out) << c.what;
        // The outgoing field is 0x80000000 in all cases, so the signed getter gives the qint32
        // minimum whether or not full counters were used.
        EXPECT_EQ(stats.BytesSends(), std::numeric_limits<qint32>::min()) << "the 32-bit field stays " << c.what;
    }
    clsIPStatistics stats(source);
    EXPECT_EQ(stats.BytesRecieved64(), 0u) << "no record chosen";
}

TEST_F(Statistics, ConnectionSpeedDividesTheUnsignedSpeedAndRoundsHalfToEven)
{
    // Results are rounded to two decimals, ties going to the even digit: 5/8 = 0.625 gives 0.62
    // and 7/8 = 0.875 gives 0.88. Link speeds above 2147483647 must stay positive, the sign of the
    // divisor is kept, and a divisor of 0 yields 0.
    const struct
    {
        DWORD link;
        qint32 divisor;
        double expected;
    } cases[] = {
        {100000000, 1, 100000000},
        {4000000000u, 1, 4000000000.0},
        {0xFFFFFFFFu, 1, 4294967295.0},
        {1000, 3, 333.33},
        {5, 8, 0.62},
        {7, 8, 0.88},
        {100000000, 1000000, 100},
        {1000, -4, -250},
        {100000000, 0, 0},
    };
    for (const auto& c : cases) {
        source.setAddressRows({S::addressRow("198.51.100.1", 3)});
        source.setInterfaceRows({S::interfaceRow(3, MIB_IF_TYPE_ETHERNET, c.link)});
        clsIPStatistics stats(source);
        stats.setChoose_Adaptor(1);
        EXPECT_DOUBLE_EQ(stats.Connection_Speed(c.divisor), c.expected) << c.link << " / " << c.divisor;
    }
}

TEST_F(Statistics, NoAdapterFailsCreationAndUpdates)
{
    // An interface row without any address row yields no adapter, and then the constructor itself
    // throws.
    source.setInterfaceRows({S::interfaceRow(1)});
    EXPECT_THROW(clsIPStatistics stats(source), StatisticsError);

    // A sixth address while running.
    typicalMachine();
    clsIPStatistics stats(source);
    // Two addresses are present already, so four more make six. All are put on interface 2, which
    // leaves the interface table as it was.
    for (int i = 0; i < 4; ++i)
        source.addresses().push_back(S::addressRow(("10.0.0." + std::to_string(i + 1)).c_str(), 2));
    EXPECT_THROW(stats.Update_Adaptors_Stat(), StatisticsError);
    // The object outlives the exception with a count of 0, so a later choice of 1 selects nothing
    // and reads stay empty.
    EXPECT_EQ(stats.Found_Adaptors(), 0);
    stats.setChoose_Adaptor(1);
    expectEmptyReads(stats);
}

TEST_F(Statistics, InterfaceTableShorterThanTheAdapterCountFailsTheUpdate)
{
    typicalMachine();
    clsIPStatistics stats(source);
    // Three addresses now face an interface table of two rows.
    source.setAddressRows(
        {S::addressRow("127.0.0.1", 1, "255.0.0.0"), S::addressRow("192.0.2.10", 2), S::addressRow("192.0.2.20", 3)});
    EXPECT_THROW(stats.Update_Adaptors_Stat(), StatisticsError);
    // The new count is in place although the update threw, so the count alone does not prove that
    // the records were filled.
    EXPECT_EQ(stats.Found_Adaptors(), 3);
}

TEST_F(Statistics, SizeQueryOfZeroLeavesNoAdapterAndEmptyReads)
{
    typicalMachine();
    source.setFault(Table::Interfaces, Fault::ZeroSize);
    clsIPStatistics stats(source);
    EXPECT_EQ(stats.Found_Adaptors(), 0);
    // An empty size answer counts as "no adapters" and not as an error, in the constructor and in
    // updates alike.
    EXPECT_NO_THROW(stats.Update_Adaptors_Stat());
    EXPECT_EQ(stats.Found_Adaptors(), 0);
    std::vector<qint16> codes;
    QObject::connect(&stats, &clsIPStatistics::AdaptorError, [&codes](qint16 code) { codes.push_back(code); });
    stats.setChoose_Adaptor(1);
    // With a count of 0 even choice 1 is too high, so it raises AdaptorError.
    EXPECT_EQ(codes.size(), 1u);
    expectEmptyReads(stats);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Statistics, UnsupportedInterfaceTableSaysSoAndCreationEndsQuietly)
{
    typicalMachine();
    source.setFault(Table::Interfaces, Fault::FailAll);
    clsIPStatistics stats(source);
    // When the size query fails too, the user is told once and the constructor returns normally. A
    // failure of the buffer read alone shows no box.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("IP Helper is not supported by this system."));
    EXPECT_EQ(boxes.boxes()[0].icon, forms::MsgIcon::None);
    EXPECT_EQ(stats.Found_Adaptors(), 0);
    std::vector<qint16> codes;
    QObject::connect(&stats, &clsIPStatistics::AdaptorError, [&codes](qint16 code) { codes.push_back(code); });
    stats.setChoose_Adaptor(1);
    EXPECT_EQ(codes, std::vector<qint16>{1});
    expectEmptyReads(stats);
}

TEST_F(Statistics, FailedReadsGiveEmptyRecordsWithoutAnError)
{
    typicalMachine();
    source.setFault(Table::Interfaces, Fault::FailReads);
    // The size query succeeds here and only the read into the buffer fails. At creation that
    // leaves a count of 0.
    clsIPStatistics failedAtCreation(source);
    EXPECT_EQ(failedAtCreation.Found_Adaptors(), 0);
    EXPECT_TRUE(boxes.boxes().empty());

    source.setFault(Table::Interfaces, Fault::None);
    clsIPStatistics stats(source);
    stats.setChoose_Adaptor(2);
    source.setFault(Table::Interfaces, Fault::FailReads);
    EXPECT_NO_THROW(stats.Update_Adaptors_Stat());
    // In a running object the count and the choice survive the failed read; only the contents of
    // the records are lost. That is why the type reads as null characters and not as an empty
    // string.
    EXPECT_EQ(stats.Found_Adaptors(), 2);
    EXPECT_EQ(stats.BytesRecieved(), 0);
    EXPECT_EQ(stats.Local_IP(), QString());
    EXPECT_EQ(stats.Interface_Type(), kNoType);
    source.setFault(Table::Interfaces, Fault::None);
    // Adapter 2 is still chosen, so one good update brings its values back without choosing again.
    stats.Update_Adaptors_Stat();
    EXPECT_EQ(stats.BytesRecieved(), 123456);
}

TEST_F(Statistics, UpdateRebuildsFromTheCurrentTablesWithOneInterfaceCall)
{
    typicalMachine();
    clsIPStatistics stats(source);
    stats.setChoose_Adaptor(2);
    // Drops the calls made by the constructor, so the counts below belong to the update alone.
    source.resetCalls();
    source.interfaceByIndex(2).dwInOctets = 200000;
    source.setAddressRows({S::addressRow("127.0.0.1", 1, "255.0.0.0"), S::addressRow("192.0.2.77", 2)});
    stats.Update_Adaptors_Stat();
    // A single call that brings back data must have carried a buffer, so the update sends no size
    // query for interfaces first. The address table takes two calls.
    EXPECT_EQ(source.calls(Table::Interfaces), 1);
    EXPECT_EQ(source.calls(Table::Addresses), 2);
    EXPECT_EQ(stats.BytesRecieved(), 200000);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("192.0.2.77 By Quorrin"));
}

TEST_F(Statistics, InterfaceAddedBeforeAnUpdateStillFillsItsRecords)
{
    typicalMachine();
    clsIPStatistics stats(source);
    stats.setChoose_Adaptor(2);
    // The table outgrows the buffer the last update used.
    source.interfaces().push_back(S::interfaceRow(3));
    source.interfaces().push_back(S::interfaceRow(4));
    source.resetCalls();
    stats.Update_Adaptors_Stat();
    EXPECT_EQ(stats.BytesRecieved(), 123456);
    // The first call meets a table of four rows with a buffer sized for two, so a second call is
    // needed. The update must retry and not leave the record empty.
    EXPECT_EQ(source.calls(Table::Interfaces), 2);
    source.resetCalls();
    stats.Update_Adaptors_Stat();
    // The larger buffer is kept, so the next update is back to one call.
    EXPECT_EQ(source.calls(Table::Interfaces), 1);
}
