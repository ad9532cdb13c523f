// SPDX-License-Identifier: GPL-3.0-or-later
// The real Linux source inside namespaces this test makes.
#include "platform/linux_network_source.h"
#include "stats/adaptors.h"
#include "stats/ip_statistics.h"
#include "support/netns.h"
#include "support/shared_reads.h"

#include "support/fakes/msgbox_recorder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using testsupport::inSharedReads;
using testsupport::NetnsLab;

namespace {

// Checks the Linux network source, and the statistics classes that read through it, against a live
// kernel. The fixture builds two connected namespaces and opens the source while inside the first;
// a test then changes links, addresses or traffic through the lab and checks what the next read
// gives. Reads need no further entering, because a netlink socket stays with the namespace it was
// opened in. The last test puts a recording channel between source and kernel, so that it can
// check which dumps a tick costs as well as the rows it returns.
const MIB_IFROW* findInterface(const std::vector<MIB_IFROW>& rows, int index)
{
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [index](const MIB_IFROW& row) { return row.dwIndex == static_cast<DWORD>(index); });
    // The pointer aims into the caller's vector and dangles once that vector is assigned again;
    // null means that no row has the index.
    return found == rows.end() ? nullptr : &*found;
}

// Namespace "a": lo, dummy0 with two addresses, dummy1 with none, veth a0 with one, and
// its peer b0 in namespace "b".
class LinuxSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets the empty source
        // this return leaves behind.
        if (const std::string why = testsupport::netnsUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        lab = std::make_unique<NetnsLab>();
        a = lab->addNamespace("a");
        b = lab->addNamespace("b");
        lab->addDummy(a, "dummy0");
        lab->addDummy(a, "dummy1");
        lab->addVethPair(a, "a0", b, "b0");
        // The higher address goes in first, so a table that merely kept the order of insertion
        // would fail the sorting check.
        lab->addAddress(a, "dummy0", "198.51.100.20/24");
        // This is the address whose broadcast field the table test expects to read as 0.0.0.0.
        lab->addAddress(a, "dummy0", "198.51.100.9/25", false);
        lab->addAddress(a, "a0", "203.0.113.1/24");
        lab->addAddress(b, "b0", "203.0.113.2/24");
        for (const char* name : {"dummy0", "dummy1", "a0"})
            lab->up(a, name);
        lab->up(b, "b0");
        // With each end already knowing the other's hardware address, no ARP exchange is needed,
        // whose frames would add to the byte counts that the traffic tests compare exactly.
        lab->addNeighbour(a, "a0", "203.0.113.2", lab->macOf(b, "b0"));
        lab->addNeighbour(b, "b0", "203.0.113.1", lab->macOf(a, "a0"));
        // The source has to be made while this guard lives, or its socket would belong to the
        // namespace the test program started in.
        NetnsLab::Enter inside(a);
        source.emplace();
    }

    // Declared first and so destroyed last: the source is gone before the lab is.
    std::unique_ptr<NetnsLab> lab;
    std::string a;
    std::string b;
    // Optional because it can't be made with the fixture; it has to wait until SetUp is inside the
    // namespace.
    std::optional<LinuxNetworkSource> source;
    forms::MsgBoxRecorder boxes;
};

// A carrier change reaches the link's state (and the notice telling of it) a moment after
// the command that made it, from the kernel's own worker: waits, a bounded while, until the
// kernel shows it.
void awaitOperstate(NetnsLab& lab, const std::string& ns, const std::string& ifName, const std::string& state)
{
    // 400 rounds of 5 ms make about two seconds of sleeping at most, plus the time the commands
    // take.
    for (int attempt = 0; attempt < 400; ++attempt) {
        // The word before and the blank after make the match exact, so that waiting for DOWN isn't
        // ended by a state such as LOWERLAYERDOWN.
        if (lab.ip(ns, {"-o", "link", "show", "dev", ifName}).find(" state " + state + " ") != std::string::npos)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This failure is not fatal: the calling test goes on, and its later checks may fail as well.
    ADD_FAILURE() << ifName << " never came to state " << state;
}

} // namespace

TEST_F(LinuxSource, AddressTableHoldsEveryAddressSortedWithMaskAndBroadcast)
{
    const auto rows = source->addressRows();
    ASSERT_TRUE(rows.has_value());
    // Fatal on a wrong count, since the loop below indexes four rows.
    ASSERT_EQ(rows->size(), 4u);
    const struct
    {
        const char* address;
        const char* iface;
        const char* mask;
        const char* broadcast;
    } expected[] = {
        {"127.0.0.1", "lo", "255.0.0.0", "0.0.0.0"},
        {"198.51.100.9", "dummy0", "255.255.255.128", "0.0.0.0"},
        {"198.51.100.20", "dummy0", "255.255.255.0", "198.51.100.255"},
        {"203.0.113.1", "a0", "255.255.255.0", "203.0.113.255"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const MIB_IPADDRROW& row = (*rows)[i];
        EXPECT_EQ(DottedQuad(row.dwAddr), QString::fromLatin1(expected[i].address));
        // The kernel hands out the interface numbers, so they are looked up by name and not
        // written into the expected table.
        EXPECT_EQ(row.dwIndex, static_cast<DWORD>(lab->ifIndexOf(a, expected[i].iface))) << expected[i].address;
        EXPECT_EQ(DottedQuad(row.dwMask), QString::fromLatin1(expected[i].mask)) << expected[i].address;
        EXPECT_EQ(DottedQuad(row.dwBCastAddr), QString::fromLatin1(expected[i].broadcast)) << expected[i].address;
    }
}

// Tells three states apart: a link that is set down is non-operational, one that is up without
// carrier is disconnected, and one that is up and usable is operational.
TEST_F(LinuxSource, InterfaceTableGivesTypesAndStatusInThePlatformsNumbering)
{
    lab->down(a, "dummy1");
    // A tun device with no program behind it: point-to-point, up, but without carrier.
    lab->ip(a, {"tuntap", "add", "tun0", "mode", "tun"});
    lab->up(a, "tun0");
    auto rows = source->interfaceRows();
    ASSERT_TRUE(rows.has_value());
    // lo, dummy0, dummy1, a0 and tun0: unlike the address table, this one also lists interfaces
    // without an address.
    ASSERT_EQ(rows->size(), 5u);
    EXPECT_TRUE(std::is_sorted(rows->begin(), rows->end(),
                               [](const MIB_IFROW& x, const MIB_IFROW& y) { return x.dwIndex < y.dwIndex; }));
    const struct
    {
        const char* iface;
        DWORD type;
        DWORD status;
    } expected[] = {
        {"lo", MIB_IF_TYPE_LOOPBACK, MIB_IF_OPER_STATUS_OPERATIONAL},
        {"dummy0", MIB_IF_TYPE_ETHERNET, MIB_IF_OPER_STATUS_OPERATIONAL},
        {"dummy1", MIB_IF_TYPE_ETHERNET, MIB_IF_OPER_STATUS_NON_OPERATIONAL},
        {"a0", MIB_IF_TYPE_ETHERNET, MIB_IF_OPER_STATUS_OPERATIONAL},
        {"tun0", MIB_IF_TYPE_OTHER, MIB_IF_OPER_STATUS_DISCONNECTED},
    };
    for (const auto& e : expected) {
        const MIB_IFROW* row = findInterface(*rows, lab->ifIndexOf(a, e.iface));
        ASSERT_NE(row, nullptr) << e.iface;
        EXPECT_EQ(row->dwType, e.type) << e.iface;
        EXPECT_EQ(row->dwOperStatus, e.status) << e.iface;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(row->bDescr)), e.iface);
    }
    // veth says 10 Gbit/s, more than the field holds; lo and dummy know no speed.
    EXPECT_EQ(findInterface(*rows, lab->ifIndexOf(a, "a0"))->dwSpeed, 4294967295u);
    EXPECT_EQ(findInterface(*rows, lab->ifIndexOf(a, "lo"))->dwSpeed, 0u);

    // A veth whose peer is down has no carrier: the kernel's worker tells of it a moment
    // later, and a read after that sees it.
    lab->down(b, "b0");
    awaitOperstate(*lab, a, "a0", "DOWN");
    // Starting from the old state makes the loop read at least once.
    DWORD status = MIB_IF_OPER_STATUS_OPERATIONAL;
    // At most 100 reads 20 ms apart, about two seconds, for the source may show the change later
    // than the ip command does.
    for (int attempt = 0; attempt < 100 && status != MIB_IF_OPER_STATUS_DISCONNECTED; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rows = source->interfaceRows();
        ASSERT_TRUE(rows.has_value());
        status = findInterface(*rows, lab->ifIndexOf(a, "a0"))->dwOperStatus;
    }
    EXPECT_EQ(status, MIB_IF_OPER_STATUS_DISCONNECTED);
}

// Adaptors are numbered from 1 here, and setChoose_Adaptor picks the one that the getters after it
// describe.
TEST_F(LinuxSource, StatisticsNumberTheAddressedInterfacesAndSeeChanges)
{
    clsIPStatistics stats(*source);
    // Four addresses make three adaptors, because both addresses of dummy0 count as one.
    ASSERT_EQ(stats.Found_Adaptors(), 3) << "lo, dummy0 and a0; dummy1 has no address";
    stats.setChoose_Adaptor(1);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("127.0.0.1 (localhost)"));
    stats.setChoose_Adaptor(2);
    // Of dummy0's two addresses the lower one is shown, and the mask is the /25 that belongs to
    // it, not the /24 of 198.51.100.20.
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("198.51.100.9 By Quorrin"));
    EXPECT_EQ(stats.Subnet(), QStringLiteral("255.255.255.128"));
    stats.setChoose_Adaptor(3);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("203.0.113.1 By Quorrin"));
    EXPECT_EQ(stats.BroadcastAddr(), QStringLiteral("203.0.113.255"));
    // The trailing blanks are part of the text and have to match.
    EXPECT_EQ(stats.Interface_Type(), QStringLiteral("Ethernet       "));
    EXPECT_EQ(stats.OperationStatus(), QStringLiteral("Operational         "));
    EXPECT_EQ(stats.Connection_Speed(1), 4294967295.0);

    // A new addressed interface, and one that changes its address.
    lab->addDummy(a, "dummy2");
    lab->addAddress(a, "dummy2", "198.51.100.200/24");
    // Between these two commands a0 has no address at all, but nothing is read until the update
    // below, so it keeps its place.
    lab->deleteAddress(a, "a0", "203.0.113.1/24");
    lab->addAddress(a, "a0", "203.0.113.7/24");
    stats.Update_Adaptors_Stat();
    ASSERT_EQ(stats.Found_Adaptors(), 4);
    stats.setChoose_Adaptor(3);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("203.0.113.7 By Quorrin"));
    stats.setChoose_Adaptor(4);
    EXPECT_EQ(stats.Local_IP(), QStringLiteral("198.51.100.200 By Quorrin"));
    EXPECT_TRUE(boxes.boxes().empty());
}

// The limit is on addresses, not on interfaces. The fifth address gives dummy1 its first, so the
// count goes from 3 to 4; the sixth adds no interface, yet the count drops to 0, and without a
// message box.
TEST_F(LinuxSource, SixAddressesAreMoreThanTheTableHolds)
{
    clsAdaptors adaptors(*source);
    EXPECT_EQ(adaptors.Count_adaptors(), 3);
    lab->addAddress(a, "dummy1", "198.51.100.130/25");
    EXPECT_EQ(adaptors.Count_adaptors(), 4);
    lab->addAddress(a, "dummy1", "198.51.100.131/25");
    EXPECT_EQ(adaptors.Count_adaptors(), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LinuxSource, CountersMoveByTheBytesSentBetweenTheNamespaces)
{
    std::optional<LinuxNetworkSource> peer;
    {
        // The second source must be opened inside "b" to read that namespace's counters; the
        // guard's block ends before anything is sent.
        NetnsLab::Enter inside(b);
        peer.emplace();
    }
    clsIPStatistics sender(*source);
    clsIPStatistics receiver(*peer);
    // The two are lo and b0, which is why the receiver chooses number 2 below, while a0 is number
    // 3 on the sending side.
    ASSERT_EQ(receiver.Found_Adaptors(), 2);
    sender.setChoose_Adaptor(3);
    receiver.setChoose_Adaptor(2);
    const qint32 sentBefore = sender.BytesSends();
    const qint32 receivedBefore = receiver.BytesRecieved();
    // Kept to show that the traffic went one way: an answer, such as an ICMP error, would raise
    // this count.
    const qint32 senderInBefore = sender.BytesRecieved();

    constexpr int datagrams = 50;
    constexpr std::size_t payload = 1000;
    lab->sendUdp(a, b, "203.0.113.2", 40000, payload, datagrams);
    // Both sides are read again after the sending, so that the getters below give the new counts.
    sender.Update_Adaptors_Stat();
    receiver.Update_Adaptors_Stat();

    // The interface counts whole frames, so each datagram adds its headers to the payload: 50,000
    // bytes of payload plus 50 times the overhead.
    const qint64 expected = datagrams * static_cast<qint64>(payload + NetnsLab::kUdpOverEthernetOverhead);
    // Differences of the 32-bit readings, as the sampling loop takes them.
    EXPECT_EQ(static_cast<quint32>(sender.BytesSends() - sentBefore), expected);
    EXPECT_EQ(static_cast<quint32>(receiver.BytesRecieved() - receivedBefore), expected);
    EXPECT_EQ(sender.BytesRecieved(), senderInBefore) << "nothing came back";
}

namespace {

// The kernel's own channel, telling which dumps the source asks for.
class CountingChannel final : public NetlinkChannel
{
public:
    // Takes over the kernel channel but only refers to the list, which therefore has to outlive
    // this object.
    CountingChannel(std::unique_ptr<NetlinkChannel> kernel, std::vector<std::string>& asked)
        : m_kernel(std::move(kernel))
        , m_asked(asked)
    {
    }

    bool send(std::span<const std::uint8_t> request) override
    {
        // Copied out because the bytes of a span need not be aligned for an nlmsghdr; the request
        // must begin with a whole header.
        nlmsghdr header{};
        std::memcpy(&header, request.data(), sizeof header);
        // Noted before the request is passed on, so that one the kernel refuses is listed too.
        m_asked.emplace_back(header.nlmsg_type == RTM_GETLINK        ? "links"
                                 : header.nlmsg_type == RTM_GETSTATS ? "counters"
                                 : header.nlmsg_type == RTM_GETADDR  ? "addresses"
                                                                     : "something else");
        return m_kernel->send(request);
    }
    // Receiving is passed through without a note: the list holds requests only, not replies or
    // notices.
    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) override { return m_kernel->receive(buffer); }
    std::optional<std::size_t> receiveNotice(std::span<std::uint8_t> buffer) override
    {
        return m_kernel->receiveNotice(buffer);
    }
    std::uint32_t linkMegabits(const std::string& name) override { return m_kernel->linkMegabits(name); }

private:
    std::unique_ptr<NetlinkChannel> m_kernel;
    std::vector<std::string>& m_asked;
};

// Address and interface must match in the same row; the address on another interface doesn't
// count.
bool hasAddress(const std::vector<MIB_IPADDRROW>& rows, const char* address, int index)
{
    return std::any_of(rows.begin(), rows.end(), [&](const MIB_IPADDRROW& row) {
        return DottedQuad(row.dwAddr) == QString::fromLatin1(address) && row.dwIndex == static_cast<DWORD>(index);
    });
}

} // namespace

// The steps build on each other in the order listed: a step begins with a tick that must see what
// the step before it changed at its end, and then makes the next change. Reordering them breaks
// the expected requests and counts.
TEST_F(LinuxSource, ATickAfterAChangeSeesItAndQuietTicksReadOnlyTheCounters)
{
    // Declared before the source whose channel writes to it, so that it is destroyed after it.
    std::vector<std::string> asked;
    std::optional<LinuxNetworkSource> watched;
    {
        NetnsLab::Enter inside(a);
        watched.emplace(std::make_unique<CountingChannel>(kernelChannel(), asked));
    }
    const int dummy0 = lab->ifIndexOf(a, "dummy0");
    // Looked up now because dummy1 is deleted on the way, and its old number is still needed to
    // show that it is gone.
    const int dummy1 = lab->ifIndexOf(a, "dummy1");
    const int a0 = lab->ifIndexOf(a, "a0");
    std::optional<std::vector<MIB_IFROW>> rows;
    std::optional<std::vector<MIB_IPADDRROW>> addresses;
    // One tick: both tables, as a window reads them; gives what the kernel was asked.
    const auto tick = [&] {
        // The list grows through the whole test; remembering its length lets a tick return just
        // its own requests.
        const std::size_t before = asked.size();
        rows = watched->interfaceRows();
        addresses = watched->addressRows();
        EXPECT_TRUE(rows.has_value());
        EXPECT_TRUE(addresses.has_value());
        // A failed read is already reported above; empty tables let the steps go on dereferencing
        // both optionals.
        if (!rows || !addresses) {
            rows.emplace();
            addresses.emplace();
        }
        return std::vector<std::string>(asked.begin() + static_cast<std::ptrdiff_t>(before), asked.end());
    };
    using Words = std::vector<std::string>;
    DWORD a0OutBefore = 0;
    inSharedReads(*source,
                  {
                      [&] {
                          // What the first tick asks for isn't checked, only what it finds.
                          tick();
                          ASSERT_NE(findInterface(*rows, dummy0), nullptr);
                          EXPECT_EQ(findInterface(*rows, dummy0)->dwOperStatus, MIB_IF_OPER_STATUS_OPERATIONAL);
                          EXPECT_EQ(addresses->size(), 4u);
                      },
                      [&] {
                          EXPECT_EQ(tick(), Words{"counters"}) << "nothing changed";
                          lab->down(a, "dummy0");
                      },
                      [&] {
                          // The comparison includes the order of the requests. A changed link
                          // costs a new read of the addresses too, not of the links alone.
                          EXPECT_EQ(tick(), (Words{"links", "counters", "addresses"}));
                          ASSERT_NE(findInterface(*rows, dummy0), nullptr);
                          EXPECT_EQ(findInterface(*rows, dummy0)->dwAdminStatus, MIB_IF_ADMIN_STATUS_DOWN);
                          EXPECT_EQ(findInterface(*rows, dummy0)->dwOperStatus, MIB_IF_OPER_STATUS_NON_OPERATIONAL);
                          lab->addAddress(a, "dummy1", "198.51.100.130/25");
                      },
                      [&] {
                          // A changed address leaves the links unread, since no link changed with
                          // it.
                          EXPECT_EQ(tick(), (Words{"counters", "addresses"}));
                          EXPECT_EQ(addresses->size(), 5u);
                          EXPECT_TRUE(hasAddress(*addresses, "198.51.100.130", dummy1));
                          lab->up(a, "dummy0");
                          // Deleting the link takes its address along, so the next tick must go
                          // from five addresses back to four without a separate removal.
                          lab->deleteLink(a, "dummy1");
                      },
                      [&] {
                          tick();
                          ASSERT_NE(findInterface(*rows, dummy0), nullptr);
                          EXPECT_EQ(findInterface(*rows, dummy0)->dwAdminStatus, MIB_IF_ADMIN_STATUS_UP);
                          EXPECT_EQ(findInterface(*rows, dummy0)->dwOperStatus, MIB_IF_OPER_STATUS_OPERATIONAL);
                          EXPECT_EQ(findInterface(*rows, dummy1), nullptr) << "gone with its address";
                          EXPECT_FALSE(hasAddress(*addresses, "198.51.100.130", dummy1));
                          EXPECT_EQ(addresses->size(), 4u);
                          // The peer's end going down takes a0's carrier.
                          lab->down(b, "b0");
                          awaitOperstate(*lab, a, "a0", "DOWN");
                      },
                      [&] {
                          // Lost carrier is a change of link like any other: dummy0 set down by
                          // hand cost the same three requests.
                          EXPECT_EQ(tick(), (Words{"links", "counters", "addresses"}));
                          ASSERT_NE(findInterface(*rows, a0), nullptr);
                          EXPECT_EQ(findInterface(*rows, a0)->dwOperStatus, MIB_IF_OPER_STATUS_DISCONNECTED);
                          lab->up(b, "b0");
                          awaitOperstate(*lab, a, "a0", "UP");
                      },
                      [&] {
                          tick();
                          ASSERT_NE(findInterface(*rows, a0), nullptr);
                          EXPECT_EQ(findInterface(*rows, a0)->dwOperStatus, MIB_IF_OPER_STATUS_OPERATIONAL);
                      },
                      [&] {
                          EXPECT_EQ(tick(), Words{"counters"}) << "nothing changed since";
                          ASSERT_NE(findInterface(*rows, a0), nullptr);
                          // Kept outside the steps, because the traffic is sent here and measured
                          // in the next one.
                          a0OutBefore = findInterface(*rows, a0)->dwOutOctets;
                          lab->sendUdp(a, b, "203.0.113.2", 40001, 700, 20);
                      },
                      [&] {
                          EXPECT_EQ(tick(), Words{"counters"}) << "traffic changes no table but the counters";
                          ASSERT_NE(findInterface(*rows, a0), nullptr);
                          // Unsigned subtraction stays right when the counter wraps: from
                          // 4294967290 to 10 gives 16. Here 20 datagrams make 14,000 bytes of
                          // payload plus 20 times the overhead.
                          EXPECT_EQ(findInterface(*rows, a0)->dwOutOctets - a0OutBefore,
                                    20 * static_cast<DWORD>(700 + NetnsLab::kUdpOverEthernetOverhead));
                      },
                  });
    EXPECT_TRUE(boxes.boxes().empty());
}
