// SPDX-License-Identifier: GPL-3.0-or-later
// The size-then-read protocol of the two table calls, as the statistics rely on it.
#include "platform/iphlpapi.h"
#include "support/fakes/scripted_network_source.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <vector>

using Table = ScriptedNetworkSource::Table;
using Fault = ScriptedNetworkSource::Fault;

namespace {

// Checks the two table calls by asking for a size with a null or short buffer, then reading into
// one of the size reported. Results are inspected as raw bytes: a 4-byte row count followed by
// fixed-size rows, which the small helpers copy out. Each test builds its own source, so call
// counts and faults start fresh.
DWORD countOf(const std::vector<BYTE>& buffer)
{
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    return count;
}

// Copies the row instead of casting into the buffer, so the row's place in the byte array needs no
// particular alignment. The 4 skips the count: row 2 of 860-byte rows starts at 4 + 2 * 860 =
// 1724. The index is not checked, so assert the count first.
template <typename Row> Row rowOf(const std::vector<BYTE>& buffer, std::size_t i)
{
    Row row;
    std::memcpy(&row, buffer.data() + 4 + sizeof(Row) * i, sizeof row);
    return row;
}

bool allZero(const std::vector<BYTE>& buffer)
{
    for (BYTE b : buffer) {
        if (b != 0)
            return false;
    }
    return true;
}

// The indices are out of order, so rows handed back as inserted would fail a check for sorted
// ones.
void sixInterfaces(ScriptedNetworkSource& source)
{
    source.setInterfaceRows({ScriptedNetworkSource::interfaceRow(7), ScriptedNetworkSource::interfaceRow(2),
                             ScriptedNetworkSource::interfaceRow(12), ScriptedNetworkSource::interfaceRow(1),
                             ScriptedNetworkSource::interfaceRow(3), ScriptedNetworkSource::interfaceRow(9)});
}

} // namespace

TEST(NetworkTables, SizeQueryThenReadGivesSortedInterfaceRows)
{
    ScriptedNetworkSource source;
    sixInterfaces(source);
    ULONG size = 0;
    EXPECT_EQ(GetIfTable(source, nullptr, &size, FALSE_), ERROR_INSUFFICIENT_BUFFER);
    // The count plus six rows: 4 + 5160 = 5164 bytes.
    EXPECT_EQ(size, 4u + 6u * 860u);

    std::vector<BYTE> buffer(size);
    ASSERT_EQ(GetIfTable(source, reinterpret_cast<MIB_IFTABLE*>(buffer.data()), &size, TRUE_), NO_ERROR);
    ASSERT_EQ(countOf(buffer), 6u);
    const DWORD expected[] = {1, 2, 3, 7, 9, 12};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(rowOf<MIB_IFROW>(buffer, i).dwIndex, expected[i]) << "row " << i;
    // The size query counts as a call just as the read does.
    EXPECT_EQ(source.calls(Table::Interfaces), 2);
}

TEST(NetworkTables, TooSmallBufferIsLeftZeroAndGetsTheNeededSize)
{
    ScriptedNetworkSource source;
    sixInterfaces(source);
    // Room for five rows, 4304 bytes where 5164 are needed. The call overwrites size, but the
    // vector keeps its length, so the zero check covers the buffer as it was passed in.
    ULONG size = 4 + 5 * 860;
    std::vector<BYTE> buffer(size);
    EXPECT_EQ(GetIfTable(source, reinterpret_cast<MIB_IFTABLE*>(buffer.data()), &size, TRUE_),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 4u + 6u * 860u);
    EXPECT_TRUE(allZero(buffer));
}

TEST(NetworkTables, AddressRowsSortByNumericValueNotByStoredBytes)
{
    ScriptedNetworkSource source;
    source.setAddressRows({ScriptedNetworkSource::addressRow("10.0.0.10", 2),
                           ScriptedNetworkSource::addressRow("192.168.1.1", 3),
                           ScriptedNetworkSource::addressRow("10.0.0.9", 2),
                           ScriptedNetworkSource::addressRow("127.0.0.1", 1, "255.0.0.0")});
    ULONG size = 0;
    GetIpAddrTable(source, nullptr, &size, TRUE_);
    ASSERT_EQ(size, 4u + 4u * 24u);
    std::vector<BYTE> buffer(size);
    ASSERT_EQ(GetIpAddrTable(source, reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data()), &size, TRUE_), NO_ERROR);
    ASSERT_EQ(countOf(buffer), 4u);
    const char* expected[] = {"10.0.0.9", "10.0.0.10", "127.0.0.1", "192.168.1.1"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(rowOf<MIB_IPADDRROW>(buffer, i).dwAddr, ScriptedNetworkSource::ipv4(expected[i])) << expected[i];
}

TEST(NetworkTables, ScriptedFaultsBehaveAsThePlatformFails)
{
    ScriptedNetworkSource source;
    sixInterfaces(source);
    const ULONG full = 4 + 6 * 860;

    source.setFault(Table::Interfaces, Fault::FailAll);
    ULONG size = 0;
    EXPECT_EQ(GetIfTable(source, nullptr, &size, FALSE_), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(size, 0u);

    source.setFault(Table::Interfaces, Fault::FailReads);
    EXPECT_EQ(GetIfTable(source, nullptr, &size, FALSE_), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, full);
    // Filled with a nonzero byte, so that finding zeros afterwards proves the failing read cleared
    // the buffer.
    std::vector<BYTE> buffer(size, 0xAB);
    EXPECT_EQ(GetIfTable(source, reinterpret_cast<MIB_IFTABLE*>(buffer.data()), &size, TRUE_), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(allZero(buffer));

    source.setFault(Table::Interfaces, Fault::ZeroSize);
    size = 0;
    EXPECT_EQ(GetIfTable(source, nullptr, &size, FALSE_), NO_ERROR);
    EXPECT_EQ(size, 0u);
    // One call under FailAll, two under FailReads and one under ZeroSize: failed calls count, and
    // changing the fault does not restart the count.
    EXPECT_EQ(source.calls(Table::Interfaces), 4);
}
