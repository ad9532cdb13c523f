// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_network_source.h"

#include "platform/netlink_parse.h"

// net/if.h before the kernel's headers, which step aside for it but not the other way round.
#include <net/if.h>

#include <linux/ethtool.h>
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

// rtnetlink directly rather than libnl-route or libmnl: three dump requests and a loop over
// attributes (netlink_parse) is all we need, and it keeps the program free of another library.
// The kernel fills a link message with every attribute it has, its per-family blocks
// included, which makes the link dump the dearest read by far; a tick asks only for the
// counters, and the links and addresses come again when a notice says they changed.
// Link speed comes from the ethtool ioctl instead of sysfs: /sys/class/net shows the
// namespace sysfs was mounted in, the ioctl the namespace of our socket.

namespace {

// Large enough for any dump part the kernel sends (it caps them at 32 KiB).
constexpr std::size_t ReceiveBuffer = 64 * 1024;
// A dump that the kernel marks as interrupted by a change is asked again this often.
constexpr int DumpAttempts = 3;
// Notices taken at most at the start of a read; more waiting means more changes, which
// leave the tables stale anyway, and the rest is taken by the next read.
constexpr int NoticesPerRead = 256;
constexpr std::uint64_t BitsPerMegabit = 1000000;
// A shared read held open for long (a message box's loop inside it) still reads the kernel
// again this often, so no reading is older than a rate can bear.
constexpr auto LongestShare = std::chrono::milliseconds(10);
// A speed can change with the link looking the same (a bond losing a member): it is asked
// again after this long even then.
constexpr auto SpeedAgeLimit = std::chrono::seconds(5);
// Removed links whose last counters are kept: enough for every window of a set to close
// after a burst of removals (a VPN and its bridges going down together).
constexpr std::size_t RemovedLinksKept = 32;

std::system_error lastError(const char* what)
{
    return {errno, std::generic_category(), what};
}

constexpr std::size_t align4(std::size_t length)
{
    return (length + 3) & ~std::size_t{3};
}

// The sockets of the namespace the constructing thread is in.
class KernelChannel final : public NetlinkChannel
{
public:
    KernelChannel()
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
        // Without notices every read takes all tables, as it did before there were any.
        m_notices = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        sockaddr_nl groups{};
        groups.nl_family = AF_NETLINK;
        groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
        if (m_notices >= 0 && ::bind(m_notices, reinterpret_cast<const sockaddr*>(&groups), sizeof groups) < 0) {
            ::close(m_notices);
            m_notices = -1;
        }
    }

    ~KernelChannel() override
    {
        if (m_notices >= 0)
            ::close(m_notices);
        ::close(m_ioctl);
        ::close(m_netlink);
    }

    bool send(std::span<const std::uint8_t> request) override
    {
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        return ::sendto(m_netlink, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&kernel),
                        sizeof kernel)
            >= 0;
    }

    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) override
    {
        for (;;) {
            iovec part{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            const ssize_t received = ::recvmsg(m_netlink, &message, 0);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0 || (message.msg_flags & MSG_TRUNC) != 0)
                return std::nullopt;
            return static_cast<std::size_t>(received);
        }
    }

    std::optional<std::size_t> receiveNotice(std::span<std::uint8_t> buffer) override
    {
        if (m_notices < 0)
            return std::nullopt;
        for (;;) {
            iovec part{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            const ssize_t received = ::recvmsg(m_notices, &message, MSG_DONTWAIT);
            if (received < 0 && errno == EINTR)
                continue;
            if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return 0;
            // ENOBUFS: the kernel dropped notices it had no room for.
            if (received <= 0 || (message.msg_flags & MSG_TRUNC) != 0)
                return std::nullopt;
            return static_cast<std::size_t>(received);
        }
    }

    std::uint32_t linkMegabits(const std::string& name) override
    {
        ifreq request{};
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        ethtool_cmd command{};
        command.cmd = ETHTOOL_GSET;
        request.ifr_data = reinterpret_cast<char*>(&command);
        if (::ioctl(m_ioctl, SIOCETHTOOL, &request) < 0)
            return 0;
        return ethtool_cmd_speed(&command);
    }

private:
    int m_netlink = -1;
    int m_ioctl = -1;
    int m_notices = -1;
};

} // namespace

std::optional<std::size_t> NetlinkChannel::receiveNotice(std::span<std::uint8_t> /*buffer*/)
{
    return std::nullopt;
}

std::unique_ptr<NetlinkChannel> kernelChannel()
{
    return std::make_unique<KernelChannel>();
}

LinuxNetworkSource::LinuxNetworkSource()
    : LinuxNetworkSource(kernelChannel())
{
}

LinuxNetworkSource::LinuxNetworkSource(std::unique_ptr<NetlinkChannel> channel)
    : m_channel(std::move(channel))
    , m_receiveStorage(std::make_unique_for_overwrite<std::uint8_t[]>(ReceiveBuffer))
    , m_receive(m_receiveStorage.get(), ReceiveBuffer)
{
}

LinuxNetworkSource::~LinuxNetworkSource() = default;

std::optional<netlink::Dump> LinuxNetworkSource::dump(std::uint16_t type, const void* body, std::size_t bodySize)
{
    m_lastError = 0;
    for (int attempt = 1;; ++attempt) {
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(align4(sizeof header) + bodySize);
        header.nlmsg_type = type;
        header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        header.nlmsg_seq = ++m_sequence;
        std::vector<std::uint8_t> request(header.nlmsg_len, 0);
        std::memcpy(request.data(), &header, sizeof header);
        std::memcpy(request.data() + align4(sizeof header), body, bodySize);
        if (!m_channel->send(request))
            return std::nullopt;

        netlink::Dump answer;
        netlink::PartResult result = netlink::PartResult::More;
        while (result == netlink::PartResult::More) {
            const auto received = m_channel->receive(m_receive);
            if (!received || *received > m_receive.size())
                return std::nullopt;
            result = netlink::readDumpPart(std::span(m_receive).first(*received), m_sequence, answer);
        }
        if (result == netlink::PartResult::Failed) {
            m_lastError = answer.error;
            return std::nullopt;
        }
        // A dump still interrupted after the last attempt is as good as a moment later.
        if (result == netlink::PartResult::Done || attempt == DumpAttempts)
            return answer;
    }
}

void LinuxNetworkSource::beginSharedRead()
{
    if (m_shareDepth++ == 0)
        ++m_share;
}

void LinuxNetworkSource::endSharedRead()
{
    if (m_shareDepth > 0)
        --m_shareDepth;
}

template <typename Rows> bool LinuxNetworkSource::fresh(const Kept<Rows>& kept) const
{
    return kept.rows && m_shareDepth > 0 && kept.share == m_share && m_channel->now() - kept.at < LongestShare;
}

template <typename Rows> void LinuxNetworkSource::keep(Kept<Rows>& kept, const std::optional<Rows>& rows) const
{
    // A failed read is not kept: the next caller tries the kernel again.
    if (!rows || m_shareDepth == 0) {
        kept.rows.reset();
        return;
    }
    kept.rows = rows;
    kept.share = m_share;
    kept.at = m_channel->now();
}

void LinuxNetworkSource::takeNotices()
{
    netlink::Changes changes;
    bool lostLast = false;
    for (int taken = 0;; ++taken) {
        if (taken == NoticesPerRead) {
            changes.links = changes.addresses = true;
            break;
        }
        const auto received = m_channel->receiveNotice(m_receive);
        if (!received || *received > m_receive.size()) {
            // Lost notices may have told of anything. After a loss the socket goes on with
            // what came since; a second failure in a row is a socket that cannot be read
            // (or a channel that watches nothing), and there is nothing more to take.
            changes.links = changes.addresses = true;
            if (lostLast)
                break;
            lostLast = true;
            continue;
        }
        if (*received == 0)
            break;
        lostLast = false;
        netlink::readNotices(std::span(m_receive).first(*received), changes);
    }
    m_linksStale = m_linksStale || changes.links;
    m_addressesStale = m_addressesStale || changes.addresses;
    // A link's counters cannot be read once it is gone: what its window counted after its
    // last tick would be lost but for these. Indexes are not given out again soon.
    for (const netlink::Counters& removed : changes.removed) {
        std::erase_if(m_removedOctets, [&removed](const auto& kept) { return kept.first == removed.index; });
        m_removedOctets.emplace_back(removed.index, OctetCounters{removed.stats.rx_bytes, removed.stats.tx_bytes});
    }
    if (m_removedOctets.size() > RemovedLinksKept)
        m_removedOctets.erase(m_removedOctets.begin(),
                              m_removedOctets.end() - static_cast<std::ptrdiff_t>(RemovedLinksKept));
}

std::optional<std::vector<MIB_IPADDRROW>> LinuxNetworkSource::addressRows()
{
    if (fresh(m_addresses))
        return m_addresses.rows;
    takeNotices();
    if (m_addressesStale || !m_addressTable) {
        // Stale from here on unless this read works; a change while it runs leaves a
        // notice, so the next read asks again.
        m_addressTable.reset();
        m_addressesStale = false;
        const ifaddrmsg request{AF_INET, 0, 0, 0, 0};
        auto answer = dump(RTM_GETADDR, &request, sizeof request);
        if (answer)
            m_addressTable = netlink::addressTable(std::move(answer->addresses));
    }
    keep(m_addresses, m_addressTable);
    return m_addressTable;
}

std::optional<std::vector<MIB_IFROW>> LinuxNetworkSource::interfaceRows()
{
    if (fresh(m_interfaces))
        return m_interfaces.rows;
    auto rows = readInterfaceRows();
    keep(m_interfaces, rows);
    return rows;
}

std::optional<std::vector<MIB_IFROW>> LinuxNetworkSource::readInterfaceRows()
{
    // A read that fails leaves no counters to be taken for this one's.
    m_fullOctets.clear();
    takeNotices();
    if (!m_skipStats)
        return readWithLinkDump();
    // The link dump without its statistics, and the counters from a statistics dump: with
    // statistics the kernel adds IPv6's per-device figures, summed over every CPU, which
    // makes the one dump cost several times the two.
    for (bool linksJustRead = false;;) {
        if (m_linksStale) {
            auto links = dumpLinks(false);
            if (!links)
                return std::nullopt;
            m_links = std::move(links->links);
            m_linksStale = false;
            linksJustRead = true;
        }
        if_stats_msg request{};
        request.family = AF_UNSPEC;
        request.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
        const std::optional<netlink::Dump> counters = dump(RTM_GETSTATS, &request, sizeof request);
        if (!counters) {
            // A kernel without statistics dumps (or without this filter): the link dump
            // carries the counters from now on. Any other failure gives this read alone
            // to the link dump.
            if (m_lastError == -EOPNOTSUPP || m_lastError == -EINVAL)
                m_skipStats = false;
            m_linksStale = true;
            return readWithLinkDump();
        }
        // A link in one table and not the other came or went with its notice not taken yet;
        // the table does not wait for it. Links read just before the counters may differ
        // from them by one that came or went in between: it counts from zero, and the next
        // read takes the links again.
        const bool sameLinks
            = counters->counters.size() == m_links.size()
            && std::all_of(m_links.begin(), m_links.end(), [&](const netlink::Link& link) {
                   return std::any_of(counters->counters.begin(), counters->counters.end(),
                                      [&](const netlink::Counters& entry) { return entry.index == link.row.dwIndex; });
               });
        if (!sameLinks) {
            m_linksStale = true;
            if (!linksJustRead)
                continue;
        }
        return rowsOf(m_links, counters->counters);
    }
}

std::optional<std::vector<MIB_IFROW>> LinuxNetworkSource::readWithLinkDump()
{
    auto links = dumpLinks(true);
    if (!links)
        return std::nullopt;
    return rowsOf(links->links, {});
}

std::vector<MIB_IFROW> LinuxNetworkSource::rowsOf(std::vector<netlink::Link>& links,
                                                  const std::vector<netlink::Counters>& counters)
{
    fillSpeeds(links);
    for (const netlink::Link& link : links) {
        const rtnl_link_stats64 full = netlink::statsOf(link, counters);
        m_fullOctets.emplace_back(link.row.dwIndex, OctetCounters{full.rx_bytes, full.tx_bytes});
    }
    return netlink::interfaceTable(links, counters);
}

std::optional<netlink::Dump> LinuxNetworkSource::dumpLinks(bool withStats)
{
    struct
    {
        ifinfomsg info;
        rtattr maskHeader;
        std::uint32_t mask;
    } request{};
    request.info.ifi_family = AF_UNSPEC;
    request.maskHeader.rta_type = IFLA_EXT_MASK;
    request.maskHeader.rta_len = sizeof(rtattr) + sizeof(std::uint32_t);
    request.mask = withStats ? 0 : RTEXT_FILTER_SKIP_STATS;
    return dump(RTM_GETLINK, &request, sizeof request);
}

std::optional<OctetCounters> LinuxNetworkSource::fullOctets(DWORD index) const
{
    for (const auto& [linkIndex, octets] : m_fullOctets) {
        if (linkIndex == index)
            return octets;
    }
    return std::nullopt;
}

std::optional<OctetCounters> LinuxNetworkSource::octetsNow(DWORD index)
{
    const auto rows = readInterfaceRows();
    keep(m_interfaces, rows);
    if (!rows)
        return std::nullopt;
    return fullOctets(index);
}

std::optional<OctetCounters> LinuxNetworkSource::octetsAtRemoval(DWORD index) const
{
    if (fullOctets(index))
        return std::nullopt; // still there
    for (const auto& [linkIndex, octets] : m_removedOctets) {
        if (linkIndex == index)
            return octets;
    }
    return std::nullopt;
}

void LinuxNetworkSource::fillSpeeds(std::vector<netlink::Link>& links)
{
    // Only the links of this dump are remembered: names that went are forgotten.
    std::map<std::string, Speed> speeds;
    const auto now = m_channel->now();
    for (netlink::Link& link : links) {
        const MIB_IFROW& row = link.row;
        // Loopback has no driver speed; asking only fails.
        if (row.dwType == MIB_IF_TYPE_LOOPBACK || link.name.empty()) {
            link.row.dwSpeed = 0;
            continue;
        }
        Speed speed{row.dwIndex, row.dwType, row.dwAdminStatus, row.dwOperStatus, 0, now};
        const auto known = m_speeds.find(link.name);
        if (known != m_speeds.end() && known->second.index == speed.index && known->second.type == speed.type
            && known->second.adminStatus == speed.adminStatus && known->second.operStatus == speed.operStatus
            && now - known->second.asked < SpeedAgeLimit)
            speed = known->second;
        else
            speed.bitsPerSecond = linkSpeed(link.name);
        link.row.dwSpeed = speed.bitsPerSecond;
        speeds.emplace(link.name, speed);
    }
    m_speeds = std::move(speeds);
}

DWORD LinuxNetworkSource::linkSpeed(const std::string& name) const
{
    const std::uint32_t megabits = m_channel->linkMegabits(name);
    if (megabits == 0 || megabits == static_cast<std::uint32_t>(SPEED_UNKNOWN))
        return 0;
    // 4.3 Gbit/s and more do not fit the platform's field.
    return static_cast<DWORD>(
        std::min<std::uint64_t>(std::uint64_t{megabits} * BitsPerMegabit, std::numeric_limits<DWORD>::max()));
}
