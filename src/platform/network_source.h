// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the network tables come from: the running system in the program, a script in
// tests. GetIpAddrTable and GetIfTable read through it.

#include "platform/iphlpapi.h"

#include <cstdint>
#include <optional>
#include <vector>

// An interface's octet counters at their full width; the row's 32-bit fields are their low
// halves.
struct OctetCounters
{
    std::uint64_t in = 0;
    std::uint64_t out = 0;
};

class NetworkSource
{
public:
    NetworkSource() = default;
    virtual ~NetworkSource() = default;
    NetworkSource(const NetworkSource&) = delete;
    NetworkSource& operator=(const NetworkSource&) = delete;
    NetworkSource(NetworkSource&&) = delete;
    NetworkSource& operator=(NetworkSource&&) = delete;

    // One call of each platform function. The base class answers from the rows below;
    // a source may override to shape what the caller sees (tests do).
    virtual DWORD GetIpAddrTable(MIB_IPADDRTABLE* pIpAddrTable, ULONG* pdwSize, BOOL bOrder);
    virtual DWORD GetIfTable(MIB_IFTABLE* pIfTable, ULONG* pdwSize, BOOL bOrder);

    // Every IPv4 address, or nothing when the addresses cannot be read.
    virtual std::optional<std::vector<MIB_IPADDRROW>> addressRows() = 0;
    // Every interface, or nothing when the interfaces cannot be read.
    virtual std::optional<std::vector<MIB_IFROW>> interfaceRows() = 0;
    // The full counters of the interface with this index as the last interfaceRows() gave
    // them; nothing when the source has only the rows' 32 bits, or had no such interface.
    virtual std::optional<OctetCounters> fullOctets(DWORD index) const;

    // A last reading, as a window takes one before it closes: the interface's counters
    // read now, past whatever a source shares between the calls of a moment; nothing when
    // the interface is not in the table (or the table cannot be read).
    virtual std::optional<OctetCounters> octetsNow(DWORD index);
    // The counters the system gave for an interface as it went away, once it has gone;
    // nothing when it gave none (or the interface is still there).
    virtual std::optional<OctetCounters> octetsAtRemoval(DWORD index) const;

    // While a shared read is open, every table call is answered from one read of the
    // system (the windows of one tick, a size call and its read); they nest. Outside one,
    // every call reads again. A source that reads nothing dear need not share.
    virtual void beginSharedRead() { }
    virtual void endSharedRead() { }
};

// A shared read for as long as it lives.
class SharedRead
{
public:
    explicit SharedRead(NetworkSource& source)
        : m_source(source)
    {
        m_source.beginSharedRead();
    }
    ~SharedRead() { m_source.endSharedRead(); }
    SharedRead(const SharedRead&) = delete;
    SharedRead& operator=(const SharedRead&) = delete;
    SharedRead(SharedRead&&) = delete;
    SharedRead& operator=(SharedRead&&) = delete;

private:
    NetworkSource& m_source;
};
