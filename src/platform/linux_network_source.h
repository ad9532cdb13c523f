#pragma once
// The running system's tables, over rtnetlink (links with their 64-bit counters and
// addresses with mask and broadcast) and the ethtool ioctl for link speed. No root needed.

#include "platform/network_source.h"

#include <linux/if_link.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class LinuxNetworkSource final : public NetworkSource
{
public:
    // Reads the network namespace that the constructing thread is in, for its whole life.
    // Throws std::system_error when the sockets cannot be opened.
    LinuxNetworkSource();
    ~LinuxNetworkSource() override;

    std::optional<std::vector<MIB_IPADDRROW>> addressRows() override;
    std::optional<std::vector<MIB_IFROW>> interfaceRows() override;

private:
    struct LinkMessage
    {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    enum class DumpResult { Done, Interrupted, Failed };
    // Message type and payload (what follows the netlink header) of one answer.
    using MessageHandler = std::function<void(std::uint16_t type, const std::uint8_t* data, std::size_t size)>;
    // One netlink dump asked with the given request body, each answer handed to onMessage.
    DumpResult dump(std::uint16_t type, const void* body, std::size_t bodySize, const MessageHandler& onMessage);
    // Per interface index, the kernel's 64-bit counters; false when it gives none.
    bool readCounters(std::vector<std::pair<int, rtnl_link_stats64>>& counters);
    // One interface from its link message; its counters when the message has them.
    MIB_IFROW linkRow(LinkMessage message, std::optional<rtnl_link_stats64>& stats) const;
    static void applyCounters(MIB_IFROW& row, const rtnl_link_stats64& stats);
    // Bits per second from the driver, 0 when it does not know.
    DWORD linkSpeed(const char* name) const;

    bool m_skipStats = true;
    int m_netlink = -1;
    int m_ioctl = -1;
    std::uint32_t m_sequence = 0;
    std::vector<std::uint8_t> m_receive;
};
