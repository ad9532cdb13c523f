#include "platform/linux_network_source.h"

#include <QString>

// net/if.h before the kernel's headers, which step aside for it but not the other way round.
#include <net/if.h>

#include <arpa/inet.h>
#include <linux/ethtool.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

// rtnetlink directly rather than libnl-route or libmnl: two dump requests and a loop over
// attributes is all we need, and it keeps the program free of another library.
// Link speed comes from the ethtool ioctl instead of sysfs: /sys/class/net shows the
// namespace sysfs was mounted in, the ioctl the namespace of our socket.

namespace {

// Large enough for any dump part the kernel sends (it caps them at 32 KiB).
constexpr std::size_t kReceiveBuffer = 64 * 1024;
// A dump that the kernel marks as interrupted by a change is asked again this often.
constexpr int kDumpAttempts = 3;
constexpr std::uint64_t kBitsPerMegabit = 1000000;
constexpr DWORD kReassemblySize = 65535;

std::system_error lastError(const char* what)
{
    return {errno, std::generic_category(), what};
}

// The kernel's NLMSG_* and RTA_* macros cast in the old style; these walk the same layout.
constexpr std::size_t align4(std::size_t length)
{
    return (length + 3) & ~std::size_t{3};
}

struct Bytes
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// A copy of the leading bytes as T; what the kernel did not send stays 0.
template <typename T> T valueOf(Bytes bytes)
{
    T value{};
    std::memcpy(&value, bytes.data, std::min(bytes.size, sizeof value));
    return value;
}

// Calls onAttribute(type, payload) for every attribute in bytes.
template <typename F> void forEachAttribute(Bytes bytes, F onAttribute)
{
    while (bytes.size >= sizeof(rtattr)) {
        const auto attribute = valueOf<rtattr>(bytes);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > bytes.size)
            return;
        const std::size_t head = align4(sizeof(rtattr));
        onAttribute(attribute.rta_type,
                    Bytes{bytes.data + head, attribute.rta_len - std::min<std::size_t>(head, attribute.rta_len)});
        const std::size_t step = align4(attribute.rta_len);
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
    if (prefix == 0)
        return 0;
    prefix = std::min(prefix, 32U);
    return htonl(static_cast<std::uint32_t>(std::numeric_limits<std::uint32_t>::max() << (32 - prefix)));
}

} // namespace

LinuxNetworkSource::LinuxNetworkSource()
    : m_receive(kReceiveBuffer)
{
    m_netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_netlink < 0)
        throw lastError("netlink socket");
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (::bind(m_netlink, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
        const auto error = lastError("netlink bind");
        ::close(m_netlink);
        throw error;
    }
    m_ioctl = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_ioctl < 0) {
        const auto error = lastError("ioctl socket");
        ::close(m_netlink);
        throw error;
    }
}

LinuxNetworkSource::~LinuxNetworkSource()
{
    ::close(m_ioctl);
    ::close(m_netlink);
}

LinuxNetworkSource::DumpResult LinuxNetworkSource::dump(std::uint16_t type, const void* body, std::size_t bodySize,
                                                        const MessageHandler& onMessage)
{
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(align4(sizeof header) + bodySize);
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header.nlmsg_seq = ++m_sequence;
    std::vector<std::uint8_t> request(header.nlmsg_len, 0);
    std::memcpy(request.data(), &header, sizeof header);
    std::memcpy(request.data() + align4(sizeof header), body, bodySize);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_netlink, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel)
        < 0)
        return DumpResult::Failed;

    bool interrupted = false;
    for (;;) {
        iovec part{m_receive.data(), m_receive.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(m_netlink, &message, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0 || (message.msg_flags & MSG_TRUNC) != 0)
            return DumpResult::Failed;
        Bytes rest{m_receive.data(), static_cast<std::size_t>(received)};
        while (rest.size >= sizeof(nlmsghdr)) {
            const auto header = valueOf<nlmsghdr>(rest);
            if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > rest.size)
                return DumpResult::Failed;
            const std::size_t head = align4(sizeof(nlmsghdr));
            const Bytes payload{rest.data + head, header.nlmsg_len - std::min<std::size_t>(head, header.nlmsg_len)};
            const std::size_t step = std::min(align4(header.nlmsg_len), rest.size);
            rest.data += step;
            rest.size -= step;
            // Left over from a dump we gave up on.
            if (header.nlmsg_seq != m_sequence)
                continue;
            if ((header.nlmsg_flags & NLM_F_DUMP_INTR) != 0)
                interrupted = true;
            if (header.nlmsg_type == NLMSG_DONE)
                return interrupted ? DumpResult::Interrupted : DumpResult::Done;
            if (header.nlmsg_type == NLMSG_ERROR)
                return DumpResult::Failed;
            onMessage(header.nlmsg_type, payload.data, payload.size);
        }
    }
}

std::optional<std::vector<MIB_IPADDRROW>> LinuxNetworkSource::addressRows()
{
    std::vector<MIB_IPADDRROW> rows;
    DumpResult result = DumpResult::Interrupted;
    for (int attempt = 0; attempt < kDumpAttempts && result == DumpResult::Interrupted; ++attempt) {
        rows.clear();
        const ifaddrmsg request{AF_INET, 0, 0, 0, 0};
        result = dump(RTM_GETADDR, &request, sizeof request,
                      [&rows](std::uint16_t type, const std::uint8_t* data, std::size_t size) {
                          if (type != RTM_NEWADDR || size < sizeof(ifaddrmsg))
                              return;
                          const auto info = valueOf<ifaddrmsg>(Bytes{data, size});
                          if (info.ifa_family != AF_INET)
                              return;
                          MIB_IPADDRROW row;
                          row.dwIndex = info.ifa_index;
                          row.dwMask = maskOfPrefix(info.ifa_prefixlen);
                          row.dwReasmSize = kReassemblySize;
                          row.wType = (info.ifa_flags & IFA_F_SECONDARY) != 0 ? 0 : MIB_IPADDR_PRIMARY;
                          bool haveLocal = false;
                          const std::size_t head = align4(sizeof(ifaddrmsg));
                          forEachAttribute(
                              Bytes{data + head, size - std::min(head, size)}, [&](unsigned short kind, Bytes value) {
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
                          rows.push_back(row);
                      });
    }
    // A dump still interrupted after the last attempt is as good as a moment later.
    if (result == DumpResult::Failed)
        return std::nullopt;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b) { return ntohl(a.dwAddr) < ntohl(b.dwAddr); });
    return rows;
}

std::optional<std::vector<MIB_IFROW>> LinuxNetworkSource::interfaceRows()
{
    // The link dump without its statistics, and the counters from a statistics dump:
    // with statistics the kernel adds IPv6's per-device figures, summed over every CPU,
    // which makes the one dump cost several times the two.
    struct
    {
        ifinfomsg info;
        rtattr maskHeader;
        std::uint32_t mask;
    } linkRequest{};
    linkRequest.info.ifi_family = AF_UNSPEC;
    linkRequest.maskHeader.rta_type = IFLA_EXT_MASK;
    linkRequest.maskHeader.rta_len = sizeof(rtattr) + sizeof(std::uint32_t);
    linkRequest.mask = m_skipStats ? RTEXT_FILTER_SKIP_STATS : 0;

    std::vector<MIB_IFROW> rows;
    std::vector<std::optional<rtnl_link_stats64>> linkStats;
    DumpResult result = DumpResult::Interrupted;
    for (int attempt = 0; attempt < kDumpAttempts && result == DumpResult::Interrupted; ++attempt) {
        rows.clear();
        linkStats.clear();
        result = dump(RTM_GETLINK, &linkRequest, sizeof linkRequest,
                      [this, &rows, &linkStats](std::uint16_t type, const std::uint8_t* data, std::size_t size) {
                          if (type != RTM_NEWLINK || size < sizeof(ifinfomsg))
                              return;
                          std::optional<rtnl_link_stats64> stats;
                          rows.push_back(linkRow(LinkMessage{data, size}, stats));
                          linkStats.push_back(stats);
                      });
    }
    if (result == DumpResult::Failed)
        return std::nullopt;

    std::vector<std::pair<int, rtnl_link_stats64>> counters;
    if (m_skipStats && !readCounters(counters)) {
        // A kernel without statistics dumps: the link dump carries them from now on.
        m_skipStats = false;
        return interfaceRows();
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rtnl_link_stats64 stats{};
        if (linkStats[i]) {
            stats = *linkStats[i];
        } else {
            const auto found = std::find_if(counters.begin(), counters.end(), [&](const auto& entry) {
                return static_cast<DWORD>(entry.first) == rows[i].dwIndex;
            });
            // An interface that came between the two dumps has counted next to nothing.
            if (found != counters.end())
                stats = found->second;
        }
        applyCounters(rows[i], stats);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; });
    return rows;
}

bool LinuxNetworkSource::readCounters(std::vector<std::pair<int, rtnl_link_stats64>>& counters)
{
    if_stats_msg request{};
    request.family = AF_UNSPEC;
    request.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    DumpResult result = DumpResult::Interrupted;
    for (int attempt = 0; attempt < kDumpAttempts && result == DumpResult::Interrupted; ++attempt) {
        counters.clear();
        result = dump(RTM_GETSTATS, &request, sizeof request,
                      [&counters](std::uint16_t type, const std::uint8_t* data, std::size_t size) {
                          if (type != RTM_NEWSTATS || size < sizeof(if_stats_msg))
                              return;
                          const auto header = valueOf<if_stats_msg>(Bytes{data, size});
                          const std::size_t head = align4(sizeof(if_stats_msg));
                          forEachAttribute(
                              Bytes{data + head, size - std::min(head, size)}, [&](unsigned short kind, Bytes value) {
                                  if (kind == IFLA_STATS_LINK_64)
                                      counters.emplace_back(header.ifindex, valueOf<rtnl_link_stats64>(value));
                              });
                      });
    }
    return result != DumpResult::Failed;
}

MIB_IFROW LinuxNetworkSource::linkRow(LinkMessage message, std::optional<rtnl_link_stats64>& stats) const
{
    const Bytes bytes{message.data, message.size};
    const auto info = valueOf<ifinfomsg>(bytes);
    MIB_IFROW row;
    row.dwIndex = static_cast<DWORD>(info.ifi_index);
    row.dwType = typeCode(info.ifi_type);
    row.dwAdminStatus = (info.ifi_flags & IFF_UP) != 0 ? MIB_IF_ADMIN_STATUS_UP : MIB_IF_ADMIN_STATUS_DOWN;
    std::uint8_t operstate = IF_OPER_UNKNOWN;
    char name[IFNAMSIZ] = {};
    const std::size_t head = align4(sizeof(ifinfomsg));
    forEachAttribute(Bytes{bytes.data + head, bytes.size - std::min(head, bytes.size)},
                     [&](unsigned short kind, Bytes value) {
                         switch (kind) {
                         case IFLA_IFNAME:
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
                             row.dwPhysAddrLen = static_cast<DWORD>(std::min(value.size, MAXLEN_PHYSADDR));
                             std::memcpy(row.bPhysAddr, value.data, row.dwPhysAddrLen);
                             break;
                         case IFLA_STATS64:
                             // Older kernels send a shorter struct; what they leave out stays 0.
                             stats = valueOf<rtnl_link_stats64>(value);
                             break;
                         default:
                             break;
                         }
                     });
    row.dwOperStatus = operStatusCode(info.ifi_flags, operstate);
    row.dwSpeed = linkSpeed(name);

    const QString text = QString::fromUtf8(name);
    const auto nameLength = std::min<std::size_t>(static_cast<std::size_t>(text.size()), MAX_INTERFACE_NAME_LEN - 1);
    std::copy_n(text.utf16(), nameLength, row.wszName);
    const auto descrLength = std::min<std::size_t>(std::strlen(name), MAXLEN_IFDESCR - 1);
    std::memcpy(row.bDescr, name, descrLength);
    row.dwDescrLen = static_cast<DWORD>(descrLength);
    return row;
}

void LinuxNetworkSource::applyCounters(MIB_IFROW& row, const rtnl_link_stats64& stats)
{
    // The platform's counters are 32 bits wide and wrap; the low half of the kernel's
    // 64-bit ones is exactly that.
    row.dwInOctets = low32(stats.rx_bytes);
    row.dwOutOctets = low32(stats.tx_bytes);
    row.dwInNUcastPkts = low32(stats.multicast);
    row.dwInUcastPkts = low32(stats.rx_packets - std::min(stats.rx_packets, stats.multicast));
    row.dwOutUcastPkts = low32(stats.tx_packets);
    row.dwInDiscards = low32(stats.rx_dropped);
    row.dwOutDiscards = low32(stats.tx_dropped);
    row.dwInErrors = low32(stats.rx_errors);
    row.dwOutErrors = low32(stats.tx_errors);
    row.dwInUnknownProtos = low32(stats.rx_nohandler);
}

DWORD LinuxNetworkSource::linkSpeed(const char* name) const
{
    if (name[0] == '\0')
        return 0;
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    ethtool_cmd command{};
    command.cmd = ETHTOOL_GSET;
    request.ifr_data = reinterpret_cast<char*>(&command);
    if (::ioctl(m_ioctl, SIOCETHTOOL, &request) < 0)
        return 0;
    const std::uint32_t megabits = ethtool_cmd_speed(&command);
    if (megabits == 0 || megabits == static_cast<std::uint32_t>(SPEED_UNKNOWN))
        return 0;
    // 4.3 Gbit/s and more do not fit the platform's field.
    return static_cast<DWORD>(
        std::min<std::uint64_t>(std::uint64_t{megabits} * kBitsPerMegabit, std::numeric_limits<DWORD>::max()));
}

NetworkSource& defaultNetworkSource()
{
    static LinuxNetworkSource source;
    return source;
}
