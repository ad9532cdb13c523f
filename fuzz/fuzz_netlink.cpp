// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the netlink parser: any bytes must read without harm as one part of a dump, the
// rows it gives must hold what the platform's fields can hold, and a part read in two
// pieces (split after its first whole message, as the kernel may send them) must give the same
// dump as read whole. Read as notices of changes, any bytes must mark a table stale, the
// addresses with the links, and the same in two pieces as whole.

#include "platform/netlink_parse.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <net/if.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

void checkLink(const netlink::Link& link)
{
    const MIB_IFROW& row = link.row;
    check(link.name.size() < IFNAMSIZ, "a name longer than the kernel's");
    check(link.name.find('\0') == std::string::npos, "a name holds a zero");
    check(row.dwDescrLen == link.name.size(), "the description is not the name");
    check(row.bDescr[row.dwDescrLen] == 0, "the description has no terminating zero");
    check(row.wszName[MAX_INTERFACE_NAME_LEN - 1] == 0, "the wide name has no terminating zero");
    check(row.dwPhysAddrLen <= MAXLEN_PHYSADDR, "a hardware address longer than its field");
    check(row.dwSpeed == 0, "a speed from the parser");
}

void checkAddress(const MIB_IPADDRROW& row)
{
    const std::uint32_t hostBits = ~ntohl(row.dwMask);
    check((hostBits & (hostBits + 1)) == 0, "a mask with a gap");
    check(row.dwReasmSize == 65535, "another reassembly size");
    check(row.wType == 0 || row.wType == MIB_IPADDR_PRIMARY, "another address type");
}

bool sameDump(const netlink::Dump& a, const netlink::Dump& b)
{
    const auto sameLink = [](const netlink::Link& x, const netlink::Link& y) {
        return x.name == y.name && std::memcmp(&x.row, &y.row, sizeof x.row) == 0
            && x.stats.has_value() == y.stats.has_value()
            && (!x.stats || std::memcmp(&*x.stats, &*y.stats, sizeof *x.stats) == 0);
    };
    return a.interrupted == b.interrupted && a.error == b.error && a.counters.size() == b.counters.size()
        && std::equal(a.links.begin(), a.links.end(), b.links.begin(), b.links.end(), sameLink)
        && std::equal(
               a.addresses.begin(), a.addresses.end(), b.addresses.begin(), b.addresses.end(),
               [](const MIB_IPADDRROW& x, const MIB_IPADDRROW& y) { return std::memcmp(&x, &y, sizeof x) == 0; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> part(data, size);
    // The first message's sequence is the request's, so that captured dumps read as dumps.
    nlmsghdr first{};
    std::memcpy(&first, data, std::min(size, sizeof first));

    netlink::Dump whole;
    const auto result = netlink::readDumpPart(part, first.nlmsg_seq, whole);
    for (const auto& link : whole.links)
        checkLink(link);
    for (const auto& address : whole.addresses)
        checkAddress(address);

    netlink::Changes changes;
    netlink::readNotices(part, changes);
    check(size == 0 || changes.addresses, "a notice that marks nothing");
    check(!changes.links || changes.addresses, "the links marked without their addresses");

    if (size >= sizeof first && first.nlmsg_len >= sizeof first && first.nlmsg_len <= size) {
        const std::size_t split = std::min<std::size_t>(NLMSG_ALIGN(first.nlmsg_len), size);
        netlink::Changes inPieces;
        netlink::readNotices(part.first(split), inPieces);
        netlink::readNotices(part.subspan(split), inPieces);
        check(inPieces.links == changes.links && inPieces.addresses == changes.addresses,
              "read in two pieces, the notices mark other tables");

        netlink::Dump pieces;
        auto piecesResult = netlink::readDumpPart(part.first(split), first.nlmsg_seq, pieces);
        if (piecesResult == netlink::PartResult::More)
            piecesResult = netlink::readDumpPart(part.subspan(split), first.nlmsg_seq, pieces);
        check(piecesResult == result, "read in two pieces, the part ends otherwise");
        check(sameDump(whole, pieces), "read in two pieces, the part gives another dump");
    }

    const auto rows = netlink::interfaceTable(whole.links, whole.counters);
    check(rows.size() == whole.links.size(), "the interface table lost or made rows");
    check(std::is_sorted(rows.begin(), rows.end(),
                         [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; }),
          "the interface table is out of order");
    const auto addresses = netlink::addressTable(whole.addresses);
    check(addresses.size() == whole.addresses.size(), "the address table lost or made rows");
    return 0;
}
