// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/iphlpapi.h"

#include "platform/network_source.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace {

// The table is handed in as the caller's byte buffer; it is written byte by byte, so
// the buffer needs no particular alignment.
template <typename Row> DWORD copyTable(const std::optional<std::vector<Row>>& rows, void* table, ULONG* pdwSize)
{
    // Without a size there is neither a capacity to check nor a place to report the needed one.
    if (pdwSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    auto* bytes = static_cast<BYTE*>(table);
    // No rows at all means the source could not be read; an empty vector is a good read and gives
    // a table with count 0.
    if (!rows) {
        if (bytes != nullptr)
            std::memset(bytes, 0, *pdwSize);
        return ERROR_NOT_SUPPORTED;
    }
    // The count takes 4 bytes even with no rows: two address rows need 4 + 2 * 24 = 52 bytes, one
    // interface row 864.
    const std::size_t needed = 4 + sizeof(Row) * rows->size();
    if (bytes == nullptr || *pdwSize < needed) {
        *pdwSize = static_cast<ULONG>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    const auto count = static_cast<DWORD>(rows->size());
    std::memcpy(bytes, &count, sizeof count);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!rows->empty())
        std::memcpy(bytes + 4, rows->data(), sizeof(Row) * rows->size());
    return NO_ERROR;
}

} // namespace

DWORD NetworkSource::GetIpAddrTable(MIB_IPADDRTABLE* pIpAddrTable, ULONG* pdwSize, BOOL bOrder)
{
    auto rows = addressRows();
    if (rows && bOrder)
        std::stable_sort(rows->begin(), rows->end(), [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) {
            // Compared in host order, since dwAddr holds network order. On a little-endian machine
            // the bytes 0A 00 00 02 read as 0x0200000A and 09 00 00 03 as 0x03000009, which would
            // sort them the wrong way round.
            return ntohl(a.dwAddr) < ntohl(b.dwAddr);
        });
    return copyTable(rows, pIpAddrTable, pdwSize);
}

DWORD NetworkSource::GetIfTable(MIB_IFTABLE* pIfTable, ULONG* pdwSize, BOOL bOrder)
{
    auto rows = interfaceRows();
    if (rows && bOrder)
        std::stable_sort(rows->begin(), rows->end(),
                         [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; });
    return copyTable(rows, pIfTable, pdwSize);
}

// By default a source has no counters wider than the row's 32 bits; LinuxNetworkSource supplies
// them.
std::optional<OctetCounters> NetworkSource::fullOctets(DWORD /*index*/) const
{
    return std::nullopt;
}

std::optional<OctetCounters> NetworkSource::octetsNow(DWORD index)
{
    // Read before fullOctets is asked, so that a source which collects the full counters along
    // with its rows has those of this read.
    const auto rows = interfaceRows();
    if (!rows)
        return std::nullopt;
    const auto row
        = std::find_if(rows->begin(), rows->end(), [index](const MIB_IFROW& r) { return r.dwIndex == index; });
    if (row == rows->end())
        return std::nullopt;
    // As a refresh reads them: the full counters only when they are of this very row.
    const std::optional<OctetCounters> full = fullOctets(index);
    // The row holds the low 32 bits of a full counter: 4294967396 matches a row showing 100. A
    // mismatch means the two come from different readings, and the row's own values are used.
    if (full && static_cast<DWORD>(full->in) == row->dwInOctets && static_cast<DWORD>(full->out) == row->dwOutOctets)
        return full;
    return OctetCounters{row->dwInOctets, row->dwOutOctets};
}

// By default nothing is remembered about a link that is gone.
std::optional<OctetCounters> NetworkSource::octetsAtRemoval(DWORD /*index*/) const
{
    return std::nullopt;
}

DWORD GetIpAddrTable(NetworkSource& source, MIB_IPADDRTABLE* pIpAddrTable, ULONG* pdwSize, BOOL bOrder)
{
    // The sorting and the size check happen in the member; this form only takes the source as an
    // argument.
    return source.GetIpAddrTable(pIpAddrTable, pdwSize, bOrder);
}

DWORD GetIfTable(NetworkSource& source, MIB_IFTABLE* pIfTable, ULONG* pdwSize, BOOL bOrder)
{
    return source.GetIfTable(pIfTable, pdwSize, bOrder);
}
