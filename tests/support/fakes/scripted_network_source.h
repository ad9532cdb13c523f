// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Network tables set by a test: rows changed between calls, calls counted, and the
// platform's ways of failing on demand.

#include "platform/network_source.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

class ScriptedNetworkSource final : public NetworkSource
{
public:
    enum class Table { Addresses, Interfaces };
    enum class Fault {
        None,
        ZeroSize,  // a size query (null table) reports 0 bytes and succeeds
        FailReads, // size queries answer; calls with a buffer fail with 50
        FailAll,   // every call fails with 50 and writes no size
    };

    ScriptedNetworkSource() = default;

    // An address field from dotted text ("10.0.0.138"), in network byte order.
    static DWORD ipv4(std::string_view dotted);
    // A row; mask and broadcast in dotted text, broadcast "" for none.
    static MIB_IPADDRROW addressRow(std::string_view address, DWORD ifIndex, std::string_view mask = "255.255.255.0",
                                    std::string_view broadcast = "");
    // An interface row with its name, Ethernet type and operational status unless told.
    static MIB_IFROW interfaceRow(DWORD index, DWORD type = MIB_IF_TYPE_ETHERNET, DWORD speed = 100000000,
                                  DWORD operStatus = MIB_IF_OPER_STATUS_OPERATIONAL);

    void setAddressRows(std::vector<MIB_IPADDRROW> rows) { m_addresses = std::move(rows); }
    void setInterfaceRows(std::vector<MIB_IFROW> rows) { m_interfaces = std::move(rows); }
    std::vector<MIB_IPADDRROW>& addresses() { return m_addresses; }
    std::vector<MIB_IFROW>& interfaces() { return m_interfaces; }
    // The row of the interface with this index; throws std::out_of_range when there is none.
    MIB_IFROW& interfaceByIndex(DWORD index);

    // The full counters of an interface, its row's 32-bit fields set to their low halves.
    // Unless set, they follow the 32-bit fields as those move on, a fall of one of them
    // read as a wrap, so a test that knows only 32-bit counters keeps its meaning.
    void setFullOctets(DWORD index, std::uint64_t in, std::uint64_t out);
    std::optional<OctetCounters> fullOctets(DWORD index) const override;
    // What the system said of an interface's counters as it removed it (a link's removal
    // notice); given only while the interface has no row.
    void setOctetsAtRemoval(DWORD index, std::uint64_t in, std::uint64_t out);
    std::optional<OctetCounters> octetsAtRemoval(DWORD index) const override;
    void forgetRemovals() { m_atRemoval.clear(); }
    // Reads of octetsNow() so far.
    int lastReadings() const { return m_lastReadings; }
    std::optional<OctetCounters> octetsNow(DWORD index) override;

    void setFault(Table table, Fault fault);
    Fault fault(Table table) const;

    // Calls of GetIpAddrTable / GetIfTable since creation or the last resetCalls().
    int calls(Table table) const;
    void resetCalls();

    // Shared reads opened outside any other so far, and whether one is open now.
    int sharedReads() const { return m_sharedReads; }
    bool inSharedRead() const { return m_shareDepth > 0; }
    void beginSharedRead() override
    {
        if (m_shareDepth++ == 0)
            ++m_sharedReads;
    }
    void endSharedRead() override { --m_shareDepth; }

    // Runs at the start of every call, before it is answered, with the table and the
    // 1-based number of that call: a test changes the rows here between two calls.
    std::function<void(Table table, int call)> beforeCall;

    DWORD GetIpAddrTable(MIB_IPADDRTABLE* pIpAddrTable, ULONG* pdwSize, BOOL bOrder) override;
    DWORD GetIfTable(MIB_IFTABLE* pIfTable, ULONG* pdwSize, BOOL bOrder) override;
    std::optional<std::vector<MIB_IPADDRROW>> addressRows() override { return m_addresses; }
    std::optional<std::vector<MIB_IFROW>> interfaceRows() override { return m_interfaces; }

private:
    // What the fault leaves for the base call to do: true when the call is answered here.
    bool applyFault(Table table, void* buffer, ULONG* pdwSize, DWORD& result);

    std::vector<MIB_IPADDRROW> m_addresses;
    std::vector<MIB_IFROW> m_interfaces;
    int m_sharedReads = 0;
    int m_shareDepth = 0;
    struct Followed
    {
        DWORD in32 = 0;
        DWORD out32 = 0;
        OctetCounters full;
    };
    mutable std::map<DWORD, Followed> m_full;
    std::map<DWORD, OctetCounters> m_atRemoval;
    int m_lastReadings = 0;
    Fault m_addressFault = Fault::None;
    Fault m_interfaceFault = Fault::None;
    int m_addressCalls = 0;
    int m_interfaceCalls = 0;
};
