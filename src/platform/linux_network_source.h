// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running system's tables, over rtnetlink (links, their 64-bit counters, addresses
// with mask and broadcast) and the ethtool ioctl for link speed. No root needed.

#include "platform/network_source.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace netlink {
struct Counters;
struct Dump;
struct Link;
} // namespace netlink

// The kernel's end as the source sees it: the rtnetlink socket and the ethtool ioctl.
class NetlinkChannel
{
public:
    NetlinkChannel() = default;
    virtual ~NetlinkChannel() = default;
    NetlinkChannel(const NetlinkChannel&) = delete;
    NetlinkChannel& operator=(const NetlinkChannel&) = delete;
    NetlinkChannel(NetlinkChannel&&) = delete;
    NetlinkChannel& operator=(NetlinkChannel&&) = delete;

    // Hands one request to the kernel; false when it did not take it.
    virtual bool send(std::span<const std::uint8_t> request) = 0;
    // One part of the answer into buffer: its size, or nothing when the receive failed or
    // the part did not fit.
    virtual std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) = 0;
    // One part of what waits, without waiting, on a socket subscribed to changes of links
    // and IPv4 addresses: its size, 0 when nothing waits, or nothing when notices were lost
    // (the socket overran) or cannot be had. A channel that watches nothing says the
    // latter every time, and the source reads all tables each time.
    virtual std::optional<std::size_t> receiveNotice(std::span<std::uint8_t> buffer);
    // The driver's speed in Mbit/s; 0 or SPEED_UNKNOWN when it does not know.
    virtual std::uint32_t linkMegabits(const std::string& name) = 0;
    // The time that ages what the source keeps (tests hold it still or move it).
    virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
};

// The sockets of the network namespace the calling thread is in. Throws std::system_error
// when the dump or ioctl socket cannot be opened; without the notice socket every read
// takes all tables.
std::unique_ptr<NetlinkChannel> kernelChannel();

class LinuxNetworkSource final : public NetworkSource
{
public:
    // Reads the network namespace that the constructing thread is in, for its whole life.
    // Throws std::system_error when the sockets cannot be opened.
    LinuxNetworkSource();
    // Talks to the kernel through the channel given (tests answer with captured dumps).
    explicit LinuxNetworkSource(std::unique_ptr<NetlinkChannel> channel);
    ~LinuxNetworkSource() override;

    // Within a shared read the tables come from one read of the kernel; the next shared
    // read, and every call made outside one, reads again. A read takes the counters;
    // links and addresses only when the kernel told of a change since the last read of
    // them, or cannot tell.
    std::optional<std::vector<MIB_IPADDRROW>> addressRows() override;
    std::optional<std::vector<MIB_IFROW>> interfaceRows() override;
    std::optional<OctetCounters> fullOctets(DWORD index) const override;
    // Reads the kernel even within a shared read, and keeps the rows for the rest of it.
    std::optional<OctetCounters> octetsNow(DWORD index) override;
    // From the removal notices taken so far (the latest few links removed).
    std::optional<OctetCounters> octetsAtRemoval(DWORD index) const override;
    void beginSharedRead() override;
    void endSharedRead() override;

private:
    template <typename Rows> struct Kept
    {
        std::optional<Rows> rows;
        std::uint64_t share = 0;
        std::chrono::steady_clock::time_point at;
    };
    // A link's speed as the driver gave it, and the state of the link it was asked in.
    struct Speed
    {
        DWORD index = 0;
        DWORD type = 0;
        DWORD adminStatus = 0;
        DWORD operStatus = 0;
        DWORD bitsPerSecond = 0;
        std::chrono::steady_clock::time_point asked;
    };

    template <typename Rows> bool fresh(const Kept<Rows>& kept) const;
    template <typename Rows> void keep(Kept<Rows>& kept, const std::optional<Rows>& rows) const;
    std::optional<std::vector<MIB_IFROW>> readInterfaceRows();
    // Links and counters from one link dump, as kernels without statistics dumps need.
    std::optional<std::vector<MIB_IFROW>> readWithLinkDump();
    // The rows of these links with their speeds and counters; keeps the full counters.
    std::vector<MIB_IFROW> rowsOf(std::vector<netlink::Link>& links, const std::vector<netlink::Counters>& counters);
    std::optional<netlink::Dump> dumpLinks(bool withStats);
    // Takes the notices waiting and marks the tables they may have changed as stale.
    void takeNotices();
    // Speeds of the links, from the cache while each link stays as it was.
    void fillSpeeds(std::vector<netlink::Link>& links);

    // One netlink dump asked with the given request body, asked again while the kernel
    // marks it as interrupted by a change; nothing when it fails, with the kernel's error
    // in m_lastError when it gave one.
    std::optional<netlink::Dump> dump(std::uint16_t type, const void* body, std::size_t bodySize);
    // Bits per second from the driver, 0 when it does not know.
    DWORD linkSpeed(const std::string& name) const;

    std::unique_ptr<NetlinkChannel> m_channel;
    bool m_skipStats = true;
    // The links and addresses as last read, and whether the kernel told of a change since.
    std::vector<netlink::Link> m_links;
    bool m_linksStale = true;
    std::optional<std::vector<MIB_IPADDRROW>> m_addressTable;
    bool m_addressesStale = true;
    std::uint32_t m_sequence = 0;
    int m_lastError = 0;
    // Left unfilled: the pages the kernel never writes into stay off the resident set.
    std::unique_ptr<std::uint8_t[]> m_receiveStorage;
    std::span<std::uint8_t> m_receive;
    // The kernel's 64-bit octet counters of the last interface read, by index.
    std::vector<std::pair<DWORD, OctetCounters>> m_fullOctets;
    // The last counters of links removed, by index, the latest last.
    std::vector<std::pair<DWORD, OctetCounters>> m_removedOctets;
    // The shared read open now, numbered, or 0 outside one.
    int m_shareDepth = 0;
    std::uint64_t m_share = 0;
    Kept<std::vector<MIB_IPADDRROW>> m_addresses;
    Kept<std::vector<MIB_IFROW>> m_interfaces;
    std::map<std::string, Speed> m_speeds;
};
