// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/adaptors.h"

#include "support/fakes/msgbox_recorder.h"
#include "support/fakes/scripted_network_source.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Table = ScriptedNetworkSource::Table;
using Fault = ScriptedNetworkSource::Fault;

namespace {

// Drives clsAdaptors with a scripted address table whose rows, faults and timing a test controls.
// Creating the object reads the table, and so does asking for the count, which groups the rows by
// interface; the getters by index then answer from what the last read left. A recorder catches
// message boxes, so that tests can tell a silent failure from a reported one. The scripted source
// also counts its calls, which shows when a size query was followed by a read or by a second try.
MIB_IPADDRROW row(const char* address, DWORD ifIndex, const char* mask = "255.255.255.0", const char* bcast = "")
{
    return ScriptedNetworkSource::addressRow(address, ifIndex, mask, bcast);
}

// Tests make their clsAdaptors themselves, after filling the source, because its constructor
// already reads the table.
class Adaptors : public ::testing::Test
{
protected:
    ScriptedNetworkSource source;
    forms::MsgBoxRecorder boxes;
};

} // namespace

TEST_F(Adaptors, LoopbackAloneIsOneAdapter)
{
    source.setAddressRows({row("127.0.0.1", 1, "255.0.0.0")});
    clsAdaptors adaptors(source);
    EXPECT_EQ(adaptors.Count_adaptors(), 1);
    // Indexes start at 0, and T_index gives the interface number behind one.
    EXPECT_EQ(adaptors.T_index(0), 1u);
    EXPECT_EQ(adaptors.Adaptor_IP(0), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(adaptors.Adaptor_Subnet(0), QStringLiteral("255.0.0.0"));
    EXPECT_EQ(adaptors.Adaptor_BroadCast(0), QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Adaptors, GroupsByInterfaceInOrderOfFirstAppearanceWithTheLowestAddressFirst)
{
    // In ascending address order the interfaces come 2, 1, 2.
    source.setAddressRows({row("10.0.0.7", 2, "255.255.255.0", "10.0.0.255"), row("10.0.0.3", 1),
                           row("10.0.0.5", 2, "255.255.0.0", "10.0.255.255")});
    clsAdaptors adaptors(source);
    ASSERT_EQ(adaptors.Count_adaptors(), 2);
    EXPECT_EQ(adaptors.T_index(0), 1u);
    EXPECT_EQ(adaptors.Adaptor_IP(0), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(adaptors.T_index(1), 2u);
    // Address, mask and broadcast all come from the interface's lowest address.
    EXPECT_EQ(adaptors.Adaptor_IP(1), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(adaptors.Adaptor_Subnet(1), QStringLiteral("255.255.0.0"));
    EXPECT_EQ(adaptors.Adaptor_BroadCast(1), QStringLiteral("10.0.255.255"));

    // Now interface 2 holds the lowest address and comes first, which rules out an order by
    // interface number.
    source.setAddressRows({row("10.0.0.1", 2), row("10.0.0.2", 1), row("10.0.0.3", 2)});
    ASSERT_EQ(adaptors.Count_adaptors(), 2);
    EXPECT_EQ(adaptors.T_index(0), 2u);
    EXPECT_EQ(adaptors.Adaptor_IP(0), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(adaptors.T_index(1), 1u);
}

// Five rows is the limit. One more makes a refresh count 0, but the object stays usable and counts
// again once the table fits.
TEST_F(Adaptors, FiveRowsFitASixthFailsUntilTheTableShrinks)
{
    std::vector<MIB_IPADDRROW> five
        = {row("10.0.0.1", 1), row("10.0.0.2", 2), row("10.0.0.3", 3), row("10.0.0.4", 4), row("10.0.0.5", 5)};
    source.setAddressRows(five);
    clsAdaptors adaptors(source);
    EXPECT_EQ(adaptors.Count_adaptors(), 5);
    EXPECT_TRUE(boxes.boxes().empty());

    auto six = five;
    six.push_back(row("10.0.0.6", 6));
    source.setAddressRows(six);
    EXPECT_EQ(adaptors.Count_adaptors(), 0);
    EXPECT_EQ(adaptors.UpdateAdaptorCount(), 0);
    EXPECT_TRUE(boxes.boxes().empty()) << "a refresh fails without a message";

    // The constructor does report the same failure that a refresh keeps to itself.
    clsAdaptors created(source);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("ERROR reading IP Table"));
    EXPECT_EQ(boxes.boxes()[0].title, forms::ApplicationTitle());
    EXPECT_EQ(boxes.boxes()[0].icon, forms::MsgIcon::None);
    // Nothing was grouped.
    EXPECT_THROW(created.T_index(0), std::out_of_range);

    source.setAddressRows(five);
    // Both objects recover, including the one that has never had a good read.
    EXPECT_EQ(adaptors.Count_adaptors(), 5);
    EXPECT_EQ(created.Count_adaptors(), 5);
}

// With two adaptors the valid indexes are 0 and 1, so -1 and 2 lie just outside at either end. The
// text getters answer with a message box and empty text, while T_index throws.
TEST_F(Adaptors, IndexOutOfRangeShowsACriticalMessageAndGivesEmptyText)
{
    source.setAddressRows({row("10.0.0.1", 1), row("10.0.0.2", 2)});
    clsAdaptors adaptors(source);
    using Property = QString (clsAdaptors::*)(qint16) const;
    for (Property property :
         {&clsAdaptors::Adaptor_IP, &clsAdaptors::Adaptor_Subnet, &clsAdaptors::Adaptor_BroadCast}) {
        // Cleared for each getter, so that the boxes counted below are its own two.
        boxes.clear();
        EXPECT_EQ((adaptors.*property)(-1), QString());
        EXPECT_EQ((adaptors.*property)(2), QString());
        // A valid index adds no box, which the count of two below confirms.
        EXPECT_EQ((adaptors.*property)(1).isEmpty(), false);
        ASSERT_EQ(boxes.boxes().size(), 2u);
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Adaptor number(index) is too low ! "));
        EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("Adaptor number(index) is too big ! "));
        for (const auto& box : boxes.boxes()) {
            EXPECT_EQ(box.icon, forms::MsgIcon::Critical);
            EXPECT_EQ(box.title, forms::ApplicationTitle());
        }
    }
    EXPECT_THROW(adaptors.T_index(2), std::out_of_range);
    EXPECT_THROW(adaptors.T_index(-1), std::out_of_range);
}

// A size of 0 ends the refresh early: the count is 0, but the adaptors grouped before stay
// readable.
TEST_F(Adaptors, SizeQueryOfZeroLeavesTheObjectAsItWas)
{
    source.setAddressRows({row("10.0.0.1", 4)});
    clsAdaptors adaptors(source);
    source.setFault(Table::Addresses, Fault::ZeroSize);
    source.resetCalls();
    EXPECT_EQ(adaptors.Count_adaptors(), 0);
    EXPECT_EQ(source.calls(Table::Addresses), 1) << "no read follows a size of 0";
    EXPECT_EQ(adaptors.Adaptor_IP(0), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(adaptors.T_index(0), 4u);

    // An object created under this condition shows no message either, unlike one created when the
    // table is too long.
    clsAdaptors fresh(source);
    EXPECT_EQ(fresh.Count_adaptors(), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Adaptors, FailedReadCountsNoAdapters)
{
    source.setAddressRows({row("10.0.0.1", 4)});
    // Set before the object is made, so its first read fails too; the count recovers once the
    // fault is lifted.
    source.setFault(Table::Addresses, Fault::FailReads);
    clsAdaptors adaptors(source);
    EXPECT_EQ(adaptors.Count_adaptors(), 0);
    source.setFault(Table::Addresses, Fault::None);
    EXPECT_EQ(adaptors.Count_adaptors(), 1);
}

// The two calls are a query for the size and the read itself.
TEST_F(Adaptors, EveryRefreshReadsTheCurrentTableWithTwoCalls)
{
    source.setAddressRows({row("10.0.0.1", 2)});
    clsAdaptors adaptors(source);
    source.resetCalls();
    EXPECT_EQ(adaptors.Count_adaptors(), 1);
    EXPECT_EQ(source.calls(Table::Addresses), 2);

    // Changes the source's own rows in place; nothing tells the adaptors, and the next count finds
    // the new row by reading again.
    source.addresses().push_back(row("10.0.0.2", 2));
    EXPECT_EQ(adaptors.Count_adaptors(), 1) << "a second address on the same interface";
    source.addresses().push_back(row("10.0.1.1", 3));
    EXPECT_EQ(adaptors.Count_adaptors(), 2) << "a new interface with an address";
    source.setAddressRows({row("10.0.9.9", 2), row("10.0.1.1", 3)});
    ASSERT_EQ(adaptors.Count_adaptors(), 2);
    EXPECT_EQ(adaptors.Adaptor_IP(1), QStringLiteral("10.0.9.9")) << "an address that changed";
    source.setAddressRows({row("10.0.1.1", 3)});
    EXPECT_EQ(adaptors.Count_adaptors(), 1) << "an interface that lost its last address";
}

TEST_F(Adaptors, AnAddressArrivingBetweenTheSizeQueryAndTheReadIsCountedNotLost)
{
    source.setAddressRows({row("10.0.0.1", 2), row("10.0.1.1", 3)});
    clsAdaptors adaptors(source);
    // Restarts the call numbers after the constructor's own reads, so that call 2 below is the
    // read of this refresh.
    source.resetCalls();
    // The table grows between the first call of a refresh and the second, as when an
    // address comes up just then.
    source.beforeCall = [this](Table table, int call) {
        // Acting on one call number adds the row just once: the space was sized for two rows,
        // three are there, and the third call fetches them.
        if (table == Table::Addresses && call == 2)
            source.addresses().push_back(row("10.0.2.1", 4));
    };
    EXPECT_EQ(adaptors.Count_adaptors(), 3);
    EXPECT_EQ(source.calls(Table::Addresses), 3) << "one more read at the size the table has now";
}

// Every window reads every address at every tick: the text is written when the address
// changes, and the same text is handed out until then.
TEST_F(Adaptors, AnAddressTextIsWrittenOnlyWhenItsAddressChanges)
{
    source.setAddressRows({row("10.0.0.1", 2, "255.255.255.0", "10.0.0.255"), row("10.0.1.1", 3)});
    clsAdaptors adaptors(source);
    using Read = QString (clsAdaptors::*)(qint16) const;
    const struct
    {
        const char* what;
        Read read;
    } fields[] = {{"address", &clsAdaptors::Adaptor_IP},
                  {"mask", &clsAdaptors::Adaptor_Subnet},
                  {"broadcast", &clsAdaptors::Adaptor_BroadCast}};
    for (const auto& field : fields) {
        // Holding this copy keeps its data alive. isSharedWith is true only for the same data, so
        // an equal text written anew would fail the check below.
        const QString first = (adaptors.*field.read)(0);
        ASSERT_EQ(adaptors.Count_adaptors(), 2);
        EXPECT_TRUE((adaptors.*field.read)(0).isSharedWith(first)) << field.what << ": the same table again";
    }
    const QString second = adaptors.Adaptor_IP(1);
    source.setAddressRows({row("10.0.0.9", 2, "255.255.255.0", "10.0.0.255"), row("10.0.1.1", 3)});
    ASSERT_EQ(adaptors.Count_adaptors(), 2);
    EXPECT_EQ(adaptors.Adaptor_IP(0), QStringLiteral("10.0.0.9")) << "an address that changed is written again";
    EXPECT_TRUE(adaptors.Adaptor_IP(1).isSharedWith(second)) << "the other adapter's stays";
    // Another interface takes the first number: its own address, not the text kept for it.
    source.setAddressRows({row("10.0.1.1", 3)});
    ASSERT_EQ(adaptors.Count_adaptors(), 1);
    EXPECT_EQ(adaptors.Adaptor_IP(0), QStringLiteral("10.0.1.1"));
    EXPECT_EQ(adaptors.Adaptor_BroadCast(0), QStringLiteral("0.0.0.0"));
}

// The bytes are taken as they lie in memory, whatever the host's byte order: on a little-endian
// machine 10, 0, 0, 138 is the number 0x8A00000A, and it still reads 10.0.0.138.
TEST(DottedQuad, WritesTheStoredBytesInOrder)
{
    const BYTE bytes[4] = {10, 0, 0, 138};
    DWORD field = 0;
    std::memcpy(&field, bytes, sizeof field);
    EXPECT_EQ(DottedQuad(field), QStringLiteral("10.0.0.138"));
    EXPECT_EQ(DottedQuad(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(DottedQuad(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
}
