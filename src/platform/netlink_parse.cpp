// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/netlink_parse.h"

#include <QString>

// net/if.h before the kernel's headers, which step aside for it but not the other way round.
#include <net/if.h>

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace netlink {

namespace {

// Turns the kernel's rtnetlink messages into interface and address rows. readDumpPart files one
// received part of a dump into a Dump, to be called again while it answers More; interfaceTable
// and addressTable then make sorted tables of what was collected. readNotices instead marks which
// tables a change notice makes stale and saves the final counters of removed links. Both readers
// step through messages and attributes as bounded Bytes views, and keep no state of their own
// between calls.
constexpr DWORD ReassemblySize = 65535;

// The kernel's NLMSG_* and RTA_* macros cast in the old style; these walk the same layout.
constexpr std::size_t align4(std::size_t length)
{
    // Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
    return (length + 3) & ~std::size_t{3};
}

// A view that owns nothing; the receive buffer must outlive it.
struct Bytes
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    // What follows a head of `head` bytes, padded as the kernel pads it.
    Bytes after(std::size_t head) const
    {
        // Clamped because the last piece may come without its padding: a head of 6 in 7 bytes
        // would skip 8, and gives an empty rest instead.
        const std::size_t skip = std::min(align4(head), size);
        return {data + skip, size - skip};
    }
};

// A copy of the leading bytes as T; what the kernel did not send stays 0.
template <typename T> T valueOf(Bytes bytes)
{
    T value{};
    // Copied rather than cast, as the buffer needn't be aligned for T. A payload longer than T is
    // cut off, and an empty one never reaches memcpy with a null pointer.
    if (bytes.size != 0)
        std::memcpy(&value, bytes.data, std::min(bytes.size, sizeof value));
    return value;
}

// Calls onAttribute(type, payload) for every attribute in bytes.
template <typename F> void forEachAttribute(Bytes bytes, F onAttribute)
{
    while (bytes.size >= sizeof(rtattr)) {
        const auto attribute = valueOf<rtattr>(bytes);
        // The length includes the attribute's own header. A length of 0 would never advance the
        // loop, and one beyond the rest would read past the message; either ends the walk, keeping
        // the attributes already passed on.
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > bytes.size)
            return;
        // The payload is cut at the unpadded length: with rta_len 9 and a header of 4, the
        // callback gets 5 bytes, and the next attribute starts at 12.
        onAttribute(attribute.rta_type, Bytes{bytes.data, attribute.rta_len}.after(sizeof(rtattr)));
        const std::size_t step = align4(attribute.rta_len);
        // The last attribute may lack padding, so the step can exceed what is left; subtracting it
        // would wrap the size.
        if (step >= bytes.size)
            return;
        bytes.data += step;
        bytes.size -= step;
    }
}

// Platform type codes from the ARPHRD link types; Ethernet includes Wi-Fi and veth.
DWORD typeCode(unsigned short arphrd)
{
    switch (arphrd) {
    case ARPHRD_ETHER:
        return MIB_IF_TYPE_ETHERNET;
    case ARPHRD_LOOPBACK:
        return MIB_IF_TYPE_LOOPBACK;
    case ARPHRD_PPP:
        return MIB_IF_TYPE_PPP;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
    case ARPHRD_SLIP6:
    case ARPHRD_CSLIP6:
        return MIB_IF_TYPE_SLIP;
    case ARPHRD_IEEE802_TR:
        return MIB_IF_TYPE_TOKENRING;
    case ARPHRD_FDDI:
        return MIB_IF_TYPE_FDDI;
    default:
        return MIB_IF_TYPE_OTHER;
    }
}

// Operational status in the platform's numbering:
// - administratively down, absent or in a test mode: non-operational;
// - up (or "unknown", as lo, dummy and tun report, while the driver says it runs):
//   operational, or connected for a point-to-point link, which the platform counts as a
//   connected WAN line;
// - no carrier: disconnected; the device under it down: unreachable;
// - dormant (waiting for authentication or association): connecting.
DWORD operStatusCode(unsigned flags, std::uint8_t operstate)
{
    // The administrative state comes first: a link set down is non-operational whatever its
    // operstate says.
    if ((flags & IFF_UP) == 0)
        return MIB_IF_OPER_STATUS_NON_OPERATIONAL;
    const DWORD running
        = (flags & IFF_POINTOPOINT) != 0 ? MIB_IF_OPER_STATUS_CONNECTED : MIB_IF_OPER_STATUS_OPERATIONAL;
    switch (operstate) {
    case IF_OPER_UP:
        return running;
    case IF_OPER_UNKNOWN:
        return (flags & IFF_RUNNING) != 0 ? running : MIB_IF_OPER_STATUS_DISCONNECTED;
    case IF_OPER_DOWN:
        return MIB_IF_OPER_STATUS_DISCONNECTED;
    case IF_OPER_LOWERLAYERDOWN:
        return MIB_IF_OPER_STATUS_UNREACHABLE;
    case IF_OPER_DORMANT:
        return MIB_IF_OPER_STATUS_CONNECTING;
    default: // IF_OPER_NOTPRESENT, IF_OPER_TESTING
        return MIB_IF_OPER_STATUS_NON_OPERATIONAL;
    }
}

DWORD low32(std::uint64_t value)
{
    return static_cast<DWORD>(value & std::numeric_limits<DWORD>::max());
}

DWORD maskOfPrefix(unsigned prefix)
{
    // Handled apart because shifting a 32-bit value by 32 is undefined.
    if (prefix == 0)
        return 0;
    // A prefix over 32 would wrap the subtraction below into a huge shift.
    prefix = std::min(prefix, 32U);
    return htonl(static_cast<std::uint32_t>(std::numeric_limits<std::uint32_t>::max() << (32 - prefix)));
}

void readLink(Bytes message, Dump& dump)
{
    if (message.size < sizeof(ifinfomsg))
        return;
    const auto info = valueOf<ifinfomsg>(message);
    Link link;
    MIB_IFROW& row = link.row;
    row.dwIndex = static_cast<DWORD>(info.ifi_index);
    row.dwType = typeCode(info.ifi_type);
    row.dwAdminStatus = (info.ifi_flags & IFF_UP) != 0 ? MIB_IF_ADMIN_STATUS_UP : MIB_IF_ADMIN_STATUS_DOWN;
    // Stands when the kernel sends no operstate; IFF_RUNNING then decides between running and
    // disconnected.
    std::uint8_t operstate = IF_OPER_UNKNOWN;
    // Zeroed, with at most IFNAMSIZ - 1 bytes copied in, so the name always ends in a zero.
    char name[IFNAMSIZ] = {};
    forEachAttribute(message.after(sizeof(ifinfomsg)), [&](unsigned short kind, Bytes value) {
        switch (kind) {
        case IFLA_IFNAME:
            if (value.size != 0)
                std::memcpy(name, value.data, std::min<std::size_t>(value.size, IFNAMSIZ - 1));
            break;
        case IFLA_OPERSTATE:
            operstate = valueOf<std::uint8_t>(value);
            break;
        case IFLA_MTU:
            row.dwMtu = valueOf<std::uint32_t>(value);
            break;
        case IFLA_TXQLEN:
            row.dwOutQLen = valueOf<std::uint32_t>(value);
            break;
        case IFLA_ADDRESS:
            // A longer hardware address is cut to what the row can hold, and the length tells how
            // much was kept.
            row.dwPhysAddrLen = static_cast<DWORD>(std::min(value.size, MAXLEN_PHYSADDR));
            if (row.dwPhysAddrLen != 0)
                std::memcpy(row.bPhysAddr, value.data, row.dwPhysAddrLen);
            break;
        case IFLA_STATS64:
            // Older kernels send a shorter struct; what they leave out stays 0.
            link.stats = valueOf<rtnl_link_stats64>(value);
            break;
        default:
            break;
        }
    });
    // Worked out after the walk, since attributes may come in any order and operstate is among
    // them.
    row.dwOperStatus = operStatusCode(info.ifi_flags, operstate);
    link.name = name;

    const QString text = QString::fromUtf8(name);
    // Counted in UTF-16 units, not in bytes of the UTF-8 name, and one unit is left for the
    // terminator.
    const auto nameLength = std::min<std::size_t>(static_cast<std::size_t>(text.size()), MAX_INTERFACE_NAME_LEN - 1);
    std::copy_n(text.utf16(), nameLength, row.wszName);
    const auto descrLength = std::min<std::size_t>(link.name.size(), MAXLEN_IFDESCR - 1);
    std::memcpy(row.bDescr, name, descrLength);
    // The length leaves out the terminating zero.
    row.dwDescrLen = static_cast<DWORD>(descrLength);
    dump.links.push_back(std::move(link));
}

void readAddress(Bytes message, Dump& dump)
{
    if (message.size < sizeof(ifaddrmsg))
        return;
    const auto info = valueOf<ifaddrmsg>(message);
    // The address rows have room for IPv4 only; other families are passed over.
    if (info.ifa_family != AF_INET)
        return;
    MIB_IPADDRROW row;
    row.dwIndex = info.ifa_index;
    row.dwMask = maskOfPrefix(info.ifa_prefixlen);
    row.dwReasmSize = ReassemblySize;
    row.wType = (info.ifa_flags & IFA_F_SECONDARY) != 0 ? 0 : MIB_IPADDR_PRIMARY;
    bool haveLocal = false;
    forEachAttribute(message.after(sizeof(ifaddrmsg)), [&](unsigned short kind, Bytes value) {
        switch (kind) {
        case IFA_LOCAL: // our own end; IFA_ADDRESS is the peer's on a point-to-point link
            row.dwAddr = valueOf<DWORD>(value);
            haveLocal = true;
            break;
        case IFA_ADDRESS:
            if (!haveLocal)
                row.dwAddr = valueOf<DWORD>(value);
            break;
        case IFA_BROADCAST:
            row.dwBCastAddr = valueOf<DWORD>(value);
            break;
        default:
            break;
        }
    });
    dump.addresses.push_back(row);
}

void readCounters(Bytes message, Dump& dump)
{
    if (message.size < sizeof(if_stats_msg))
        return;
    const auto header = valueOf<if_stats_msg>(message);
    forEachAttribute(message.after(sizeof(if_stats_msg)), [&](unsigned short kind, Bytes value) {
        // One message describes one interface, whose index is in the header; without this
        // attribute it adds no entry.
        if (kind == IFLA_STATS_LINK_64)
            dump.counters.push_back({header.ifindex, valueOf<rtnl_link_stats64>(value)});
    });
}

void applyCounters(MIB_IFROW& row, const rtnl_link_stats64& stats)
{
    // The platform's counters are 32 bits wide and wrap; the low half of the kernel's
    // 64-bit ones is exactly that.
    row.dwInOctets = low32(stats.rx_bytes);
    row.dwOutOctets = low32(stats.tx_bytes);
    row.dwInNUcastPkts = low32(stats.multicast);
    // The kernel counts multicast packets among those received, so they are taken out: 100
    // received with 30 multicast gives 70. The min keeps the result at 0 should multicast be the
    // larger.
    row.dwInUcastPkts = low32(stats.rx_packets - std::min(stats.rx_packets, stats.multicast));
    row.dwOutUcastPkts = low32(stats.tx_packets);
    row.dwInDiscards = low32(stats.rx_dropped);
    row.dwOutDiscards = low32(stats.tx_dropped);
    row.dwInErrors = low32(stats.rx_errors);
    row.dwOutErrors = low32(stats.tx_errors);
    row.dwInUnknownProtos = low32(stats.rx_nohandler);
}

// The counters a link's removal notice carries: the last the kernel counted for it.
void readRemoval(Bytes message, Changes& changes)
{
    if (message.size < sizeof(ifinfomsg))
        return;
    const auto info = valueOf<ifinfomsg>(message);
    forEachAttribute(message.after(sizeof(ifinfomsg)), [&](unsigned short kind, Bytes value) {
        // A removal without counters adds no entry here; readNotices still marks the tables as
        // changed.
        if (kind == IFLA_STATS64)
            changes.removed.push_back({static_cast<DWORD>(info.ifi_index), valueOf<rtnl_link_stats64>(value)});
    });
}

} // namespace

PartResult readDumpPart(std::span<const std::uint8_t> part, std::uint32_t sequence, Dump& dump)
{
    Bytes rest{part.data(), part.size()};
    while (rest.size >= sizeof(nlmsghdr)) {
        const auto header = valueOf<nlmsghdr>(rest);
        // One bad length makes the rest unreadable, as the next message can't be found. What was
        // filed before it stays in the dump.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > rest.size)
            return PartResult::Failed;
        const Bytes message = Bytes{rest.data, header.nlmsg_len}.after(sizeof(nlmsghdr));
        // The last message may end without padding, so the step stops at the end of the part.
        const std::size_t step = std::min(align4(header.nlmsg_len), rest.size);
        rest.data += step;
        rest.size -= step;
        // Answers to another request are skipped. The view has already moved on, so continuing
        // can't meet the same message again.
        if (header.nlmsg_seq != sequence)
            continue;
        // The kernel sets this when its table changed during the dump. It is remembered across
        // parts, since the end may come in a later one, and turns Done into Interrupted.
        if ((header.nlmsg_flags & NLM_F_DUMP_INTR) != 0)
            dump.interrupted = true;
        switch (header.nlmsg_type) {
        case NLMSG_DONE:
            return dump.interrupted ? PartResult::Interrupted : PartResult::Done;
        case NLMSG_ERROR:
            // The payload opens with the error code as an int, so only that much is read.
            dump.error = valueOf<int>(message);
            return PartResult::Failed;
        case RTM_NEWLINK:
            readLink(message, dump);
            break;
        case RTM_NEWADDR:
            readAddress(message, dump);
            break;
        case RTM_NEWSTATS:
            readCounters(message, dump);
            break;
        default:
            break;
        }
    }
    // No end message was seen yet; the caller has to pass the next part with the same sequence and
    // dump.
    return PartResult::More;
}

void readNotices(std::span<const std::uint8_t> part, Changes& changes)
{
    Bytes rest{part.data(), part.size()};
    while (rest.size != 0) {
        const auto header = valueOf<nlmsghdr>(rest);
        // The header is complete only if the size check passes; valueOf left missing bytes 0.
        // Whatever can't be read might have been any change, so both tables count as stale.
        if (rest.size < sizeof(nlmsghdr) || header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > rest.size) {
            changes.links = changes.addresses = true;
            return;
        }
        switch (header.nlmsg_type) {
        case RTM_NEWADDR:
        case RTM_DELADDR:
            changes.addresses = true;
            break;
        case RTM_DELLINK:
            // Saved now because a later dump no longer lists the link.
            readRemoval(Bytes{rest.data, header.nlmsg_len}.after(sizeof(nlmsghdr)), changes);
            // A link takes its addresses with it, so both tables are stale.
            changes.links = changes.addresses = true;
            break;
        default: // RTM_NEWLINK and whatever else came
            changes.links = changes.addresses = true;
            break;
        }
        const std::size_t step = std::min(align4(header.nlmsg_len), rest.size);
        rest.data += step;
        rest.size -= step;
    }
}

rtnl_link_stats64 statsOf(const Link& link, const std::vector<Counters>& counters)
{
    // The link's own counters come first, then the entry with its index, and zeros when there is
    // neither.
    if (link.stats)
        return *link.stats;
    const auto found = std::find_if(counters.begin(), counters.end(),
                                    [&](const Counters& entry) { return entry.index == link.row.dwIndex; });
    return found != counters.end() ? found->stats : rtnl_link_stats64{};
}

std::vector<MIB_IFROW> interfaceTable(const std::vector<Link>& links, const std::vector<Counters>& counters)
{
    std::vector<MIB_IFROW> rows;
    rows.reserve(links.size());
    for (const Link& link : links) {
        // Counters go into a copy; the collected links stay as they were read.
        MIB_IFROW row = link.row;
        applyCounters(row, statsOf(link, counters));
        rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; });
    return rows;
}

std::vector<MIB_IPADDRROW> addressTable(std::vector<MIB_IPADDRROW> addresses)
{
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) { return ntohl(a.dwAddr) < ntohl(b.dwAddr); });
    return addresses;
}

} // namespace netlink
