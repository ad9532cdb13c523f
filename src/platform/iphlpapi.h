// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two IP Helper calls the statistics read, with the table layouts they are written
// in. The rows come from a NetworkSource; the calls add the size-then-read protocol.

#include "platform/win_types.h"

#include <cstddef>

class NetworkSource;

inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

inline constexpr std::size_t MAX_INTERFACE_NAME_LEN = 256;
inline constexpr std::size_t MAXLEN_PHYSADDR = 8;
inline constexpr std::size_t MAXLEN_IFDESCR = 256;

// dwType codes
inline constexpr DWORD MIB_IF_TYPE_OTHER = 1;
inline constexpr DWORD MIB_IF_TYPE_ETHERNET = 6;
inline constexpr DWORD MIB_IF_TYPE_TOKENRING = 9;
inline constexpr DWORD MIB_IF_TYPE_FDDI = 15;
inline constexpr DWORD MIB_IF_TYPE_PPP = 23;
inline constexpr DWORD MIB_IF_TYPE_LOOPBACK = 24;
inline constexpr DWORD MIB_IF_TYPE_SLIP = 28;

// dwOperStatus codes
inline constexpr DWORD MIB_IF_OPER_STATUS_NON_OPERATIONAL = 0;
inline constexpr DWORD MIB_IF_OPER_STATUS_UNREACHABLE = 1;
inline constexpr DWORD MIB_IF_OPER_STATUS_DISCONNECTED = 2;
inline constexpr DWORD MIB_IF_OPER_STATUS_CONNECTING = 3;
inline constexpr DWORD MIB_IF_OPER_STATUS_CONNECTED = 4;
inline constexpr DWORD MIB_IF_OPER_STATUS_OPERATIONAL = 5;

// dwAdminStatus codes
inline constexpr DWORD MIB_IF_ADMIN_STATUS_UP = 1;
inline constexpr DWORD MIB_IF_ADMIN_STATUS_DOWN = 2;

// wType flags of an address row
inline constexpr WORD MIB_IPADDR_PRIMARY = 0x0001;

// One IPv4 address. The three address fields are in network byte order.
struct MIB_IPADDRROW
{
    DWORD dwAddr = 0;
    DWORD dwIndex = 0;
    DWORD dwMask = 0;
    DWORD dwBCastAddr = 0;
    DWORD dwReasmSize = 0;
    WORD unused1 = 0;
    WORD wType = 0;
};
static_assert(sizeof(MIB_IPADDRROW) == 24);
static_assert(offsetof(MIB_IPADDRROW, dwAddr) == 0);
static_assert(offsetof(MIB_IPADDRROW, dwIndex) == 4);
static_assert(offsetof(MIB_IPADDRROW, dwMask) == 8);
static_assert(offsetof(MIB_IPADDRROW, dwBCastAddr) == 12);

// A 32-bit count, then that many rows from byte 4; callers read it from a byte buffer.
struct MIB_IPADDRTABLE
{
    DWORD dwNumEntries = 0;
    MIB_IPADDRROW table[1];
};
static_assert(offsetof(MIB_IPADDRTABLE, table) == 4);

// One network interface.
struct MIB_IFROW
{
    char16_t wszName[MAX_INTERFACE_NAME_LEN] = {};
    DWORD dwIndex = 0;
    DWORD dwType = 0;
    DWORD dwMtu = 0;
    DWORD dwSpeed = 0; // bits per second
    DWORD dwPhysAddrLen = 0;
    BYTE bPhysAddr[MAXLEN_PHYSADDR] = {};
    DWORD dwAdminStatus = 0;
    DWORD dwOperStatus = 0;
    DWORD dwLastChange = 0;
    DWORD dwInOctets = 0;
    DWORD dwInUcastPkts = 0;
    DWORD dwInNUcastPkts = 0;
    DWORD dwInDiscards = 0;
    DWORD dwInErrors = 0;
    DWORD dwInUnknownProtos = 0;
    DWORD dwOutOctets = 0;
    DWORD dwOutUcastPkts = 0;
    DWORD dwOutNUcastPkts = 0;
    DWORD dwOutDiscards = 0;
    DWORD dwOutErrors = 0;
    DWORD dwOutQLen = 0;
    DWORD dwDescrLen = 0;
    BYTE bDescr[MAXLEN_IFDESCR] = {};
};
static_assert(sizeof(MIB_IFROW) == 860);
static_assert(offsetof(MIB_IFROW, dwIndex) == 512);
static_assert(offsetof(MIB_IFROW, dwType) == 516);
static_assert(offsetof(MIB_IFROW, dwSpeed) == 524);
static_assert(offsetof(MIB_IFROW, dwOperStatus) == 544);
static_assert(offsetof(MIB_IFROW, dwInOctets) == 552);
static_assert(offsetof(MIB_IFROW, dwInErrors) == 568);
static_assert(offsetof(MIB_IFROW, dwInUnknownProtos) == 572);
static_assert(offsetof(MIB_IFROW, dwOutOctets) == 576);
static_assert(offsetof(MIB_IFROW, dwOutErrors) == 592);
static_assert(offsetof(MIB_IFROW, bDescr) == 604);

// A 32-bit count, then that many 860-byte rows from byte 4.
struct MIB_IFTABLE
{
    DWORD dwNumEntries = 0;
    MIB_IFROW table[1];
};
static_assert(offsetof(MIB_IFTABLE, table) == 4);

inline constexpr std::size_t IpAddrTableHeader = 4;
inline constexpr std::size_t IfTableHeader = 4;

// Both calls: with a null table or *pdwSize below what the rows need, write the needed
// size to *pdwSize and return ERROR_INSUFFICIENT_BUFFER; otherwise fill the table and
// return NO_ERROR. ERROR_NOT_SUPPORTED when the source cannot be read. A call that fails
// leaves the caller's buffer zero-filled. bOrder TRUE sorts the rows (addresses by their
// numeric value, interfaces by index). The table may be any byte buffer of *pdwSize bytes.
DWORD GetIpAddrTable(NetworkSource& source, MIB_IPADDRTABLE* pIpAddrTable, ULONG* pdwSize, BOOL bOrder);
DWORD GetIfTable(NetworkSource& source, MIB_IFTABLE* pIfTable, ULONG* pdwSize, BOOL bOrder);
