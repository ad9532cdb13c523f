// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fakes/scripted_network_source.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

// Stands in for the system's network tables with rows a test can edit between calls. The static
// builders make address and interface rows from readable values. Both table calls go through
// applyFault, which counts the call, runs the test's hook and either answers with the scripted
// failure or leaves the reply to NetworkSource. 64-bit counters are kept beside the rows and
// advance by however far the 32-bit fields have moved since the last query.
DWORD ScriptedNetworkSource::ipv4(std::string_view dotted)
{
    in_addr address{};
    if (inet_pton(AF_INET, std::string(dotted).c_str(), &address) != 1)
        throw std::invalid_argument("not a dotted IPv4 address: " + std::string(dotted));
    return address.s_addr;
}

MIB_IPADDRROW ScriptedNetworkSource::addressRow(std::string_view address, DWORD ifIndex, std::string_view mask,
                                                std::string_view broadcast)
{
    MIB_IPADDRROW row;
    row.dwAddr = ipv4(address);
    row.dwIndex = ifIndex;
    row.dwMask = ipv4(mask);
    // Empty text has to be caught here, because ipv4 throws on anything that is not a dotted
    // address. The mask has no such exception, so an empty mask throws.
    row.dwBCastAddr = broadcast.empty() ? 0 : ipv4(broadcast);
    row.dwReasmSize = 65535;
    row.wType = MIB_IPADDR_PRIMARY;
    return row;
}

MIB_IFROW ScriptedNetworkSource::interfaceRow(DWORD index, DWORD type, DWORD speed, DWORD operStatus)
{
    MIB_IFROW row;
    // Index 3 gives the name "if3", used for both the name and the description, with a description
    // length of 3.
    const std::string name = "if" + std::to_string(index);
    // Bounded by the fields, not by the name: an unbounded copy into a fixed array is what
    // the optimiser rightly warns about.
    const std::size_t length = std::min({name.size(), std::size(row.wszName), std::size(row.bDescr)});
    std::copy_n(name.begin(), length, row.wszName);
    row.dwIndex = index;
    row.dwType = type;
    row.dwMtu = 1500;
    row.dwSpeed = speed;
    row.dwAdminStatus = MIB_IF_ADMIN_STATUS_UP;
    row.dwOperStatus = operStatus;
    row.dwDescrLen = static_cast<DWORD>(length);
    std::copy_n(name.begin(), length, row.bDescr);
    return row;
}

// The reference points into the row vector, so it is valid only until the rows are replaced or the
// vector grows.
MIB_IFROW& ScriptedNetworkSource::interfaceByIndex(DWORD index)
{
    const auto found = std::find_if(m_interfaces.begin(), m_interfaces.end(),
                                    [index](const MIB_IFROW& row) { return row.dwIndex == index; });
    if (found == m_interfaces.end())
        throw std::out_of_range("no interface " + std::to_string(index));
    return *found;
}

void ScriptedNetworkSource::setFullOctets(DWORD index, std::uint64_t in, std::uint64_t out)
{
    // The lookup comes first, so an unknown index throws before any counters are stored.
    MIB_IFROW& row = interfaceByIndex(index);
    row.dwInOctets = static_cast<DWORD>(in);
    row.dwOutOctets = static_cast<DWORD>(out);
    // The row's new 32-bit values are stored as the starting point, so the next fullOctets call
    // sees no movement and returns exactly what was set.
    m_full[index] = {row.dwInOctets, row.dwOutOctets, {in, out}};
}

std::optional<OctetCounters> ScriptedNetworkSource::fullOctets(DWORD index) const
{
    const auto row = std::find_if(m_interfaces.begin(), m_interfaces.end(),
                                  [index](const MIB_IFROW& r) { return r.dwIndex == index; });
    if (row == m_interfaces.end())
        return std::nullopt;
    // The first query of an interface starts from its 32-bit values and adds nothing. The map is
    // mutable because this const query has to remember where it left off.
    const auto [entry, first]
        = m_full.try_emplace(index, Followed{row->dwInOctets, row->dwOutOctets, {row->dwInOctets, row->dwOutOctets}});
    Followed& f = entry->second;
    if (!first) {
        // Subtraction modulo 2^32 handles a wrap: going from 0xFFFFFFF0 to 0x10 adds 0x20.
        f.full.in += static_cast<DWORD>(row->dwInOctets - f.in32);
        f.full.out += static_cast<DWORD>(row->dwOutOctets - f.out32);
        // Moving the starting point forward keeps the same traffic from being added again on the
        // next query.
        f.in32 = row->dwInOctets;
        f.out32 = row->dwOutOctets;
    }
    return f.full;
}

void ScriptedNetworkSource::setFault(Table table, Fault value)
{
    (table == Table::Addresses ? m_addressFault : m_interfaceFault) = value;
}

ScriptedNetworkSource::Fault ScriptedNetworkSource::fault(Table table) const
{
    return table == Table::Addresses ? m_addressFault : m_interfaceFault;
}

int ScriptedNetworkSource::calls(Table table) const
{
    return table == Table::Addresses ? m_addressCalls : m_interfaceCalls;
}

void ScriptedNetworkSource::resetCalls()
{
    m_addressCalls = 0;
    m_interfaceCalls = 0;
}

bool ScriptedNetworkSource::applyFault(Table table, void* buffer, ULONG* pdwSize, DWORD& result)
{
    int& counter = table == Table::Addresses ? m_addressCalls : m_interfaceCalls;
    ++counter;
    // The hook runs after counting but before the fault is looked up, so it can change the rows or
    // the fault for this very call.
    if (beforeCall)
        beforeCall(table, counter);
    switch (fault(table)) {
    case Fault::None:
        return false;
    case Fault::ZeroSize:
        // Only the size query is faked; a call with a buffer goes on to the base class.
        if (buffer != nullptr)
            return false;
        *pdwSize = 0;
        result = NO_ERROR;
        return true;
    case Fault::FailReads:
        if (buffer == nullptr)
            return false;
        [[fallthrough]];
    case Fault::FailAll:
        // The buffer is cleared for the full size the caller gave, so a failed read leaves zeros
        // and no old rows. A failing size query leaves *pdwSize as it was.
        if (buffer != nullptr)
            std::memset(buffer, 0, *pdwSize);
        result = ERROR_NOT_SUPPORTED;
        return true;
    }
    return false;
}

DWORD ScriptedNetworkSource::GetIpAddrTable(MIB_IPADDRTABLE* pIpAddrTable, ULONG* pdwSize, BOOL bOrder)
{
    // Checked ahead of applyFault, which writes through this pointer. Such a call is not counted
    // and does not reach the hook.
    if (pdwSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    DWORD result = NO_ERROR;
    if (applyFault(Table::Addresses, pIpAddrTable, pdwSize, result))
        return result;
    return NetworkSource::GetIpAddrTable(pIpAddrTable, pdwSize, bOrder);
}

DWORD ScriptedNetworkSource::GetIfTable(MIB_IFTABLE* pIfTable, ULONG* pdwSize, BOOL bOrder)
{
    if (pdwSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    DWORD result = NO_ERROR;
    if (applyFault(Table::Interfaces, pIfTable, pdwSize, result))
        return result;
    return NetworkSource::GetIfTable(pIfTable, pdwSize, bOrder);
}

void ScriptedNetworkSource::setOctetsAtRemoval(DWORD index, std::uint64_t in, std::uint64_t out)
{
    m_atRemoval[index] = {in, out};
}

std::optional<OctetCounters> ScriptedNetworkSource::octetsAtRemoval(DWORD index) const
{
    // A row that is present hides the stored removal counters; they show once the row is gone and
    // stay until forgetRemovals.
    const bool present = std::any_of(m_interfaces.begin(), m_interfaces.end(),
                                     [index](const MIB_IFROW& r) { return r.dwIndex == index; });
    const auto found = m_atRemoval.find(index);
    if (present || found == m_atRemoval.end())
        return std::nullopt;
    return found->second;
}

std::optional<OctetCounters> ScriptedNetworkSource::octetsNow(DWORD index)
{
    // Counted before the base class answers, so readings that yield no value count as well.
    ++m_lastReadings;
    return NetworkSource::octetsNow(index);
}
