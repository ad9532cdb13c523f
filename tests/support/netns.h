// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Network namespaces for net tests: made by the test, joined by veth pairs or given dummy
// interfaces, with test addresses (198.51.100.0/24, 203.0.113.0/24), and removed with
// everything in them when the lab goes, also when a test fails. Traffic is only ever sent
// between the lab's own namespaces.

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Why namespaces cannot be made here ("" when they can): not root, no ip command, or no
// namespace support. Use: if (auto why = netnsUnavailable(); !why.empty()) GTEST_SKIP() << why;
std::string netnsUnavailable();

class NetnsError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class NetnsLab final
{
public:
    // Removes namespaces left behind by lab processes that no longer run.
    NetnsLab();
    ~NetnsLab();
    NetnsLab(const NetnsLab&) = delete;
    NetnsLab& operator=(const NetnsLab&) = delete;

    // A new namespace with lo up; returns its full name, unique to this lab.
    std::string addNamespace(const std::string& shortName);

    // Interfaces are made down; up() brings them up. IPv6 is switched off on them so that
    // no traffic of the kernel's own moves their counters.
    void addVethPair(const std::string& ns1, const std::string& if1, const std::string& ns2, const std::string& if2);
    // A dummy interface, or an ifb one where the kernel has no dummy driver.
    void addDummy(const std::string& ns, const std::string& ifName);
    void up(const std::string& ns, const std::string& ifName);
    void down(const std::string& ns, const std::string& ifName);
    void deleteLink(const std::string& ns, const std::string& ifName);
    // cidr like "198.51.100.1/24"; withBroadcast adds the subnet's broadcast address.
    void addAddress(const std::string& ns, const std::string& ifName, const std::string& cidr,
                    bool withBroadcast = true);
    void deleteAddress(const std::string& ns, const std::string& ifName, const std::string& cidr);
    // A permanent neighbour entry, so that sending needs no ARP exchange.
    void addNeighbour(const std::string& ns, const std::string& ifName, const std::string& address,
                      const std::string& mac);
    std::string macOf(const std::string& ns, const std::string& ifName);
    int ifIndexOf(const std::string& ns, const std::string& ifName);

    // Runs `ip -n <ns> <arguments>` (or `ip <arguments>` for an empty ns); throws
    // NetnsError with its output when it fails. Returns its standard output.
    std::string ip(const std::string& ns, const std::vector<std::string>& arguments);
    // Runs a program with arguments inside ns (ip netns exec), bounded by timeout.
    std::string exec(const std::string& ns, const std::vector<std::string>& command,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Sends `datagrams` UDP datagrams of `payload` bytes from fromNs to toAddress:port,
    // one every `pacing`, to a receiver bound in toNs. Each datagram moves the Ethernet
    // counters by payload + kUdpOverEthernetOverhead bytes.
    void sendUdp(const std::string& fromNs, const std::string& toNs, const std::string& toAddress, unsigned short port,
                 std::size_t payload, int datagrams, std::chrono::microseconds pacing = std::chrono::microseconds(200));

    static constexpr std::size_t kUdpOverEthernetOverhead = 14 + 20 + 8;
    static constexpr int kMaxDatagrams = 10000;

    // While it lives, the calling thread is in the namespace: sockets it opens (a
    // LinuxNetworkSource's included) belong to that namespace for their whole life.
    class Enter final
    {
    public:
        explicit Enter(const std::string& ns);
        ~Enter();
        Enter(const Enter&) = delete;
        Enter& operator=(const Enter&) = delete;

    private:
        int m_previous = -1;
    };

private:
    std::string m_prefix;
    std::vector<std::string> m_namespaces;
};

} // namespace testsupport
