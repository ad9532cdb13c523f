// SPDX-License-Identifier: GPL-3.0-or-later
// The netlink parser on dumps captured from a real kernel, and the Linux source on those
// dumps replayed in place of the socket.
//
// The dumps under netlink/ come from a namespace with lo (up) and a veth a0 (up, peer in
// another namespace) holding 203.0.113.1/24 with broadcast and 203.0.113.9/24 without;
// each file is one receive, numbered in the order they came:
//   link_skip_stats  link dump asked with RTEXT_FILTER_SKIP_STATS (sequence 1)
//   link_with_stats  link dump with IFLA_STATS64 (sequence 2)
//   address          IPv4 address dump (sequence 3)
//   stats            statistics dump of IFLA_STATS_LINK_64 (sequence 4)
//   no_handler       the kernel's answer to a dump it has no handler for, as a kernel
//                    without statistics dumps answers RTM_GETSTATS (sequence 5)
#include "platform/linux_network_source.h"
#include "platform/netlink_parse.h"
#include "support/shared_reads.h"

#include <gtest/gtest.h>

// net/if.h before the kernel's headers, which step aside for it but not the other way round.
#include <net/if.h>

#include <arpa/inet.h>
#include <linux/ethtool.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using netlink::PartResult;
using testsupport::inSharedReads;

namespace {

using Part = std::vector<std::uint8_t>;

// Reads one captured receive whole, in binary so that no byte is translated. A file that cannot be
// opened is recorded as a failure under its name, and the caller goes on with an empty part.
Part fixture(const std::string& name)
{
    std::ifstream file(std::string(KELPARO_SOURCE_DIR) + "/tests/platform/netlink/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

// Collects the numbered files of one dump in the order they were received: "address" with a count
// of 2 reads address.0.bin, then address.1.bin. The count has to match the files on disk, since
// nothing here looks for further ones.
std::vector<Part> parts(const std::string& name, int count)
{
    std::vector<Part> result;
    for (int i = 0; i < count; ++i)
        result.push_back(fixture(name + "." + std::to_string(i) + ".bin"));
    return result;
}

std::vector<Part> linkSkipStats()
{
    return parts("link_skip_stats", 2);
}
std::vector<Part> linkWithStats()
{
    return parts("link_with_stats", 2);
}
std::vector<Part> addresses()
{
    return parts("address", 2);
}
std::vector<Part> stats()
{
    return parts("stats", 1);
}
std::vector<Part> noHandler()
{
    return parts("no_handler", 1);
}

// What reading a dump came to: the result of the last part read and what the parts gave together.
// The result starts as More, so a list of no parts reads as a dump that has not ended.
struct Read
{
    PartResult result = PartResult::More;
    netlink::Dump dump;
    // Counts the part that ended the dump as well, so a test can tell in which part the end was
    // found.
    std::size_t partsRead = 0;
};

// Feeds the parts in order, as the source does, until the dump ends or fails.
Read readDump(const std::vector<Part>& dumpParts, std::uint32_t sequence)
{
    // One Dump is handed to each call, so links, addresses and counters add up over the parts.
    // Parts after the one that ended the dump are left unread, which partsRead shows.
    Read read;
    for (const Part& part : dumpParts) {
        read.result = netlink::readDumpPart(part, sequence, read.dump);
        ++read.partsRead;
        if (read.result != PartResult::More)
            break;
    }
    return read;
}

// Copies the value out, since a vector of bytes promises no alignment for a 32-bit read at any
// offset. The bytes are in the machine's own order, as netlink headers are. The offset is not
// checked: four bytes must exist there. At the start of a message it gives nlmsg_len.
std::uint32_t u32At(const Part& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Overwrites two bytes in place and does not grow the part, so the offset must lie within it. The
// tests use it for the 16-bit type, flags and attribute length fields, and for the first two bytes
// of the 32-bit message length.
void putU16(Part& bytes, std::size_t offset, std::uint16_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The address is already in network order, as in_addr wants it, so no byte swap is made. The
// returned string is a copy, which matters because inet_ntoa writes into a buffer that its next
// call overwrites.
std::string dotted(DWORD address)
{
    in_addr in{};
    in.s_addr = address;
    return inet_ntoa(in);
}

// Gives a reference into the dump, so the dump has to outlive its use. A name that is not found is
// recorded as a failure and the first link is returned in its place, which needs a dump with at
// least one link.
const netlink::Link& linkNamed(const netlink::Dump& dump, const std::string& name)
{
    for (const auto& link : dump.links)
        if (link.name == name)
            return link;
    ADD_FAILURE() << "no link " << name;
    return dump.links.front();
}

} // namespace

TEST(NetlinkParse, LinkDumpWithoutStatisticsGivesEachInterfaceButNoCounters)
{
    // The sequence has to be the one the dump was captured with. The parser passes over messages
    // with another number, and the links would stay empty.
    const Read read = readDump(linkSkipStats(), 1);
    EXPECT_EQ(read.result, PartResult::Done);
    EXPECT_EQ(read.partsRead, 2u) << "the first part holds the links, the second the end";
    ASSERT_EQ(read.dump.links.size(), 2u);
    EXPECT_FALSE(read.dump.interrupted);

    const auto& lo = linkNamed(read.dump, "lo");
    EXPECT_EQ(lo.row.dwIndex, 1u);
    EXPECT_EQ(lo.row.dwType, MIB_IF_TYPE_LOOPBACK);
    EXPECT_EQ(lo.row.dwMtu, 65536u);
    EXPECT_EQ(lo.row.dwAdminStatus, MIB_IF_ADMIN_STATUS_UP);
    EXPECT_EQ(lo.row.dwOperStatus, MIB_IF_OPER_STATUS_OPERATIONAL) << "lo says unknown but runs";
    EXPECT_FALSE(lo.stats.has_value());

    const auto& a0 = linkNamed(read.dump, "a0");
    EXPECT_EQ(a0.row.dwIndex, 2u);
    EXPECT_EQ(a0.row.dwType, MIB_IF_TYPE_ETHERNET);
    EXPECT_EQ(a0.row.dwMtu, 1500u);
    EXPECT_EQ(a0.row.dwOutQLen, 1000u);
    EXPECT_EQ(a0.row.dwOperStatus, MIB_IF_OPER_STATUS_OPERATIONAL);
    // Asserted rather than expected, so that the comparison of the six address bytes below runs
    // only on a row that holds six.
    ASSERT_EQ(a0.row.dwPhysAddrLen, 6u);
    const BYTE mac[] = {0xea, 0xce, 0xc5, 0xb9, 0xb5, 0x61};
    EXPECT_EQ(std::memcmp(a0.row.bPhysAddr, mac, sizeof mac), 0);
    EXPECT_EQ(std::u16string(a0.row.wszName), u"a0");
    // The length counts the two letters and not the closing zero, which the string comparison on
    // the next line still needs to find in bDescr.
    EXPECT_EQ(a0.row.dwDescrLen, 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(a0.row.bDescr), "a0");
    EXPECT_EQ(a0.row.dwSpeed, 0u) << "the speed is the driver's, asked apart";
    EXPECT_FALSE(a0.stats.has_value());
}

TEST(NetlinkParse, LinkDumpWithStatisticsCarriesEachInterfacesCounters)
{
    // The same two interfaces as in the dump without statistics, but here each link message
    // carries its own counters, so Link::stats is filled by the parser itself.
    const Read read = readDump(linkWithStats(), 2);
    EXPECT_EQ(read.result, PartResult::Done);
    ASSERT_EQ(read.dump.links.size(), 2u);
    const auto& a0 = linkNamed(read.dump, "a0");
    ASSERT_TRUE(a0.stats.has_value());
    EXPECT_GT(a0.stats->rx_packets, 0u) << "the peer's neighbour discovery reached it";
    EXPECT_GT(a0.stats->tx_bytes, 0u);
    ASSERT_TRUE(linkNamed(read.dump, "lo").stats.has_value());
    EXPECT_EQ(linkNamed(read.dump, "lo").stats->rx_bytes, 0u);

    // Counters in the link dump win, and are the low halves of the kernel's.
    const auto rows = netlink::interfaceTable(read.dump.links, {});
    // The rows stand in the order of the links, lo and then a0, so index 1 is a0 in the checks
    // below.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].dwIndex, 2u);
    // The kernel counts in 64 bits and the row holds 32, so the cast keeps the count modulo 2^32:
    // 4294967301 octets would show as 5.
    EXPECT_EQ(rows[1].dwInOctets, static_cast<DWORD>(a0.stats->rx_bytes));
    EXPECT_EQ(rows[1].dwOutOctets, static_cast<DWORD>(a0.stats->tx_bytes));
    // rx_packets includes the multicast packets, so these are taken off to get the unicast count:
    // 12 received with 10 of them multicast would leave 2.
    EXPECT_EQ(rows[1].dwInUcastPkts, static_cast<DWORD>(a0.stats->rx_packets - a0.stats->multicast));
    EXPECT_EQ(rows[1].dwOutUcastPkts, static_cast<DWORD>(a0.stats->tx_packets));
}

TEST(NetlinkParse, StatisticsDumpGivesTheCountersTheLinkDumpSkipped)
{
    const Read counters = readDump(stats(), 4);
    EXPECT_EQ(counters.result, PartResult::Done) << "one part holds the counters and the end";
    // Guards the index 1 used below. The counters come in the order of the dump, lo first, and a0
    // is confirmed by its interface index 2 before its numbers are used.
    ASSERT_EQ(counters.dump.counters.size(), 2u);
    EXPECT_EQ(counters.dump.counters[1].index, 2u);
    const rtnl_link_stats64& a0 = counters.dump.counters[1].stats;
    EXPECT_GT(a0.rx_bytes, 0u);

    const Read links = readDump(linkSkipStats(), 1);
    // A link the statistics dump does not know came between the two dumps.
    auto withNewcomer = links.dump.links;
    // The newcomer is a copy of lo under index 7. The counters know only 1 and 2, so
    // interfaceTable finds nothing to join by index and has to give the row with zero octets
    // instead of dropping it or lending it lo's.
    withNewcomer.push_back(withNewcomer.front());
    withNewcomer.back().row.dwIndex = 7;
    const auto rows = netlink::interfaceTable(withNewcomer, counters.dump.counters);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].dwIndex, 2u);
    EXPECT_EQ(rows[1].dwInOctets, static_cast<DWORD>(a0.rx_bytes));
    EXPECT_EQ(rows[1].dwOutOctets, static_cast<DWORD>(a0.tx_bytes));
    EXPECT_EQ(rows[2].dwIndex, 7u);
    EXPECT_EQ(rows[2].dwInOctets, 0u);
    EXPECT_EQ(rows[2].dwOutOctets, 0u);
}

TEST(NetlinkParse, AddressDumpGivesEachAddressWithMaskBroadcastAndRank)
{
    // Both parts are needed: the result is Done only when the end message has been read too, and
    // the rows are built from the addresses gathered by then.
    const Read read = readDump(addresses(), 3);
    EXPECT_EQ(read.result, PartResult::Done);
    const auto rows = netlink::addressTable(read.dump.addresses);
    ASSERT_EQ(rows.size(), 3u);
    const struct
    {
        const char* address;
        DWORD index;
        const char* mask;
        const char* broadcast;
        WORD type;
    } expected[] = {
        {"127.0.0.1", 1, "255.0.0.0", "0.0.0.0", MIB_IPADDR_PRIMARY},
        {"203.0.113.1", 2, "255.255.255.0", "203.0.113.255", MIB_IPADDR_PRIMARY},
        {"203.0.113.9", 2, "255.255.255.0", "0.0.0.0", 0},
    };
    // The assertion on three rows above keeps i within expected, which has three entries as well.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(dotted(rows[i].dwAddr), expected[i].address);
        EXPECT_EQ(rows[i].dwIndex, expected[i].index) << expected[i].address;
        EXPECT_EQ(dotted(rows[i].dwMask), expected[i].mask) << expected[i].address;
        EXPECT_EQ(dotted(rows[i].dwBCastAddr), expected[i].broadcast) << expected[i].address;
        EXPECT_EQ(rows[i].wType, expected[i].type) << expected[i].address;
        EXPECT_EQ(rows[i].dwReasmSize, 65535u);
    }
}

// Damaged and unusual parts, made from the captured link dump (its first part: two link
// messages, no end).
TEST(NetlinkParse, DamagedOrForeignPartsFailOrArePassedOver)
{
    const Part good = fixture("link_skip_stats.0.bin");
    // The length of the first message, which is also used as the offset at which the second one
    // begins. The assertion below makes sure there is something behind it.
    const std::size_t first = u32At(good, 0);
    ASSERT_LT(first, good.size());
    // Both headers take 16 bytes, so the first attribute starts at 32. An attribute begins with
    // its 16-bit length, so writing two bytes at this offset changes that length.
    const std::size_t firstAttribute = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifinfomsg));

    // One part to parse and what must come of it. The sequence is the one the parser is told to
    // look for, not one written into the part, and links counts what the dump holds afterwards,
    // also after a failure.
    struct Case
    {
        const char* what;
        Part part;
        std::uint32_t sequence;
        PartResult result;
        std::size_t links;
    };
    std::vector<Case> cases;
    cases.push_back({"the part as captured", good, 1, PartResult::More, 2});
    // The first message is whole and its link is kept. The second states a length that runs past
    // the 100 bytes left of it, so the part fails with one link already in the dump.
    cases.push_back(
        {"cut in the second message", Part(good.begin(), good.begin() + first + 100), 1, PartResult::Failed, 1});
    // Ten bytes are fewer than the 16 of a message header, so there is no message to look at: the
    // part gives nothing and the dump simply goes on waiting for more.
    cases.push_back({"cut in the first header", Part(good.begin(), good.begin() + 10), 1, PartResult::More, 0});
    {
        Part shortLength = good;
        // The message length is the first field of the header. A length of 8 would put the next
        // message inside this one's 16-byte header, so the parser cannot step on and gives up the
        // part.
        putU16(shortLength, 0, 8); // a length shorter than the header itself
        cases.push_back({"a length shorter than its header", shortLength, 1, PartResult::Failed, 0});
    }
    {
        Part overrun = good;
        // 0xfff0 is 65520 bytes, far past the end of the message. Only the walk over attributes is
        // cut short: the message length is untouched, so the next message is still found and both
        // links count.
        putU16(overrun, firstAttribute, 0xfff0);
        cases.push_back({"an attribute longer than its message", overrun, 1, PartResult::More, 2});
    }
    {
        Part tooShort = good;
        // 16 + 4 gives a message of 20 bytes, a length that is already a multiple of 4. The next
        // message can therefore follow directly, without padding.
        putU16(tooShort, 0, NLMSG_HDRLEN + 4); // shorter than ifinfomsg, then the next
        Part joined(tooShort.begin(), tooShort.begin() + NLMSG_HDRLEN + 4);
        // The second captured message goes right behind the shortened one. One link in the result
        // shows that the short message was passed over and the walk reached a0.
        joined.insert(joined.end(), good.begin() + static_cast<std::ptrdiff_t>(first), good.end());
        cases.push_back({"a link message too short for its kind", joined, 1, PartResult::More, 1});
    }
    // The bytes are good but carry sequence 1 while 9 is asked for, so no link is taken and the
    // dump is not ended by them.
    cases.push_back({"another request's messages", good, 9, PartResult::More, 0});
    cases.push_back({"an error answer", fixture("no_handler.0.bin"), 5, PartResult::Failed, 0});
    cases.push_back({"an empty part", Part{}, 1, PartResult::More, 0});

    // Each case starts with a fresh dump, so links left by one case cannot count for the next.
    for (const Case& c : cases) {
        netlink::Dump dump;
        EXPECT_EQ(netlink::readDumpPart(c.part, c.sequence, dump), c.result) << c.what;
        EXPECT_EQ(dump.links.size(), c.links) << c.what;
    }

    // The overrun attribute ended the walk over the first message's attributes only.
    Part overrun = good;
    putU16(overrun, firstAttribute, 0xfff0);
    netlink::Dump dump;
    netlink::readDumpPart(overrun, 1, dump);
    ASSERT_EQ(dump.links.size(), 2u);
    EXPECT_EQ(dump.links[0].row.dwIndex, 1u);
    EXPECT_EQ(dump.links[0].name, "") << "its name came after the broken attribute";
    EXPECT_EQ(dump.links[0].row.dwMtu, 0u);
    EXPECT_EQ(dump.links[1].name, "a0");
}

TEST(NetlinkParse, DumpMarkedAsInterruptedEndsAsInterrupted)
{
    auto dumpParts = addresses();
    // The flags are replaced as a whole, so NLM_F_MULTI is written again beside the interrupt
    // flag. Only the first message is marked. The parser has to remember it until the end message,
    // where it turns Done into Interrupted.
    putU16(dumpParts[0], offsetof(nlmsghdr, nlmsg_flags), NLM_F_MULTI | NLM_F_DUMP_INTR);
    const Read read = readDump(dumpParts, 3);
    EXPECT_EQ(read.result, PartResult::Interrupted);
    EXPECT_TRUE(read.dump.interrupted);
    EXPECT_EQ(read.dump.addresses.size(), 3u) << "what it gave is kept; the source decides";
}

namespace {

// The kernel's end replaying captured dumps: each request is answered with the next dump
// in line, its messages renumbered to the request's sequence.
class ReplayedKernel final : public NetlinkChannel
{
public:
    // What is kept of a request: enough to tell which table was asked for and, for links, whether
    // the counters were to be left out.
    struct Request
    {
        std::uint16_t type = 0;
        std::uint32_t extMask = 0; // of a link request
    };

    // The list of requests belongs to the test and is held by reference, because the source takes
    // ownership of the kernel. It must outlive the source.
    explicit ReplayedKernel(std::deque<std::vector<Part>> answers, std::vector<Request>& requests)
        : m_answers(std::move(answers))
        , m_requests(requests)
    {
    }

    // Notes the request and lines up the next answer. The answer is chosen by its place in the
    // queue and not by the type asked for, so a test has to list the dumps in the order the source
    // will ask. With none left it still returns true, and the failure shows in receive.
    bool send(std::span<const std::uint8_t> request) override
    {
        nlmsghdr header{};
        std::memcpy(&header, request.data(), sizeof header);
        // The filter mask is taken from the last four bytes of a link request. This holds as long
        // as the mask is the last attribute of that request; another one behind it would be read
        // here instead.
        Request seen{header.nlmsg_type, 0};
        if (header.nlmsg_type == RTM_GETLINK)
            std::memcpy(&seen.extMask, request.data() + request.size() - sizeof seen.extMask, sizeof seen.extMask);
        m_requests.push_back(seen);
        m_sequence = header.nlmsg_seq;
        // Parts of the last dump that were not read are dropped, so they cannot be mistaken for
        // the start of this answer.
        m_current.clear();
        if (!m_answers.empty()) {
            m_current.assign(m_answers.front().begin(), m_answers.front().end());
            m_answers.pop_front();
        }
        return true;
    }

    // Hands out one part for each call, as one receive from a socket would. No part left, or one
    // too large for the buffer, is a failed receive. That is how an answer with no parts, or one
    // cut before its end, comes to fail.
    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer) override
    {
        if (m_current.empty() || m_current.front().size() > buffer.size())
            return std::nullopt;
        Part part = std::move(m_current.front());
        m_current.pop_front();
        // The captured messages carry the numbers of their own capture, and the source would pass
        // over them as another request's. Each header gets the number of the request being
        // answered. The step rounds the length up to 4, as 30 bytes are followed by 2 of padding.
        for (std::size_t at = 0; at + sizeof(nlmsghdr) <= part.size();) {
            std::memcpy(part.data() + at + offsetof(nlmsghdr, nlmsg_seq), &m_sequence, sizeof m_sequence);
            at += NLMSG_ALIGN(u32At(part, at));
        }
        std::memcpy(buffer.data(), part.data(), part.size());
        return part.size();
    }

    // Three answers have to be told apart: nothing when the kernel does not watch or notices were
    // lost, 0 when it watches and none is waiting, and otherwise the size of the part copied.
    std::optional<std::size_t> receiveNotice(std::span<std::uint8_t> buffer) override
    {
        if (!watching)
            return std::nullopt;
        if (notices.empty())
            return 0;
        Part part = std::move(notices.front());
        // Taken off the queue before it is judged, so a loss is reported once and the notices
        // behind it can still be read.
        notices.pop_front();
        if (part.empty() || part.size() > buffer.size())
            return std::nullopt;
        std::memcpy(buffer.data(), part.data(), part.size());
        return part.size();
    }

    // Notes each question, so a test can count them. 10000 Mbit/s is 10^10 bit/s, more than the
    // 4294967295 a DWORD holds, so a0's row is expected at that limit. Any other name gets an
    // unknown speed, which a row shows as 0.
    std::uint32_t linkMegabits(const std::string& name) override
    {
        speedsAsked.push_back(name);
        return name == "a0" ? 10000 : static_cast<std::uint32_t>(SPEED_UNKNOWN);
    }

    // Still unless a test moves it: no test depends on how fast it runs.
    std::chrono::steady_clock::time_point now() override { return clock; }

    std::vector<std::string> speedsAsked;
    // Starts at the clock's epoch and moves only when a test adds to it. The ages the source works
    // out are then exactly the steps the test made.
    std::chrono::steady_clock::time_point clock;
    // A kernel that watches tells of changes through the notices waiting, one part each;
    // a part with no bytes stands for notices lost. One that does not watch has none.
    bool watching = false;
    std::deque<Part> notices;

private:
    // Whole dumps not yet asked for, one for each request to come.
    std::deque<std::vector<Part>> m_answers;
    // What is left of the dump being answered, one part for each receive.
    std::deque<Part> m_current;
    std::vector<Request>& m_requests;
    // The number of the latest request, written into the messages of its answer.
    std::uint32_t m_sequence = 0;
};

} // namespace

namespace {

// The requests in short words, so that a case reads as the kernel saw them.
std::vector<std::string> asked(const std::vector<ReplayedKernel::Request>& requests, std::size_t from = 0)
{
    // Starting at from lets a test look at the requests of one read alone: it notes the count
    // before the read and passes it here afterwards.
    std::vector<std::string> words;
    for (std::size_t i = from; i < requests.size(); ++i) {
        const ReplayedKernel::Request& request = requests[i];
        if (request.type == RTM_GETLINK)
            words.emplace_back(request.extMask == RTEXT_FILTER_SKIP_STATS ? "links" : "links+counters");
        else if (request.type == RTM_GETSTATS)
            words.emplace_back("counters");
        else if (request.type == RTM_GETADDR)
            words.emplace_back("addresses");
        else
            words.emplace_back("something else");
    }
    return words;
}

// The kernel's error answer with this code (a negative errno).
Part errorAnswer(int code)
{
    // The error code is the first field behind the 16-byte header, so the captured refusal serves
    // for any code once those four bytes are replaced. The code is passed negative, as netlink
    // sends it: -ENOMEM, not ENOMEM.
    Part answer = fixture("no_handler.0.bin");
    std::memcpy(answer.data() + NLMSG_HDRLEN, &code, sizeof code);
    return answer;
}

// The messages of a part, each with its padding, and a part made of messages.
std::vector<Part> messagesOf(const Part& part)
{
    // Cuts the part at the message boundaries and keeps the padding with each message, so that
    // joined can put them back together in any selection. The step is limited to the bytes left,
    // because the last message may come without its padding.
    std::vector<Part> messages;
    for (std::size_t at = 0; at + sizeof(nlmsghdr) <= part.size();) {
        const std::size_t step = std::min<std::size_t>(NLMSG_ALIGN(u32At(part, at)), part.size() - at);
        messages.emplace_back(part.begin() + static_cast<std::ptrdiff_t>(at),
                              part.begin() + static_cast<std::ptrdiff_t>(at + step));
        at += step;
    }
    return messages;
}

// The reverse of messagesOf. It adds no padding of its own, so each message but the last must
// already be a multiple of 4 long, or the next header would not be where a reader looks for it.
Part joined(const std::vector<Part>& messages)
{
    Part part;
    for (const Part& message : messages)
        part.insert(part.end(), message.begin(), message.end());
    return part;
}

void putU32(Part& bytes, std::size_t offset, std::uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Where the interface index sits in a link message and in a statistics message.
constexpr std::size_t LinkIndex = NLMSG_HDRLEN + offsetof(ifinfomsg, ifi_index);
// The two messages have different headers, though the index is 4 bytes into both, which makes 16 +
// 4 = 20 for each.
constexpr std::size_t StatsIndex = NLMSG_HDRLEN + offsetof(if_stats_msg, ifindex);

// The captured link dump (lo, a0 in its first part) with its messages as `edit` leaves them.
std::vector<Part> linksEdited(const std::function<void(std::vector<Part>&)>& edit)
{
    // The edit may change, add or remove messages of the first part. The second part, with the end
    // of the dump, is left alone, so the edited dump still ends properly.
    auto dump = linkSkipStats();
    auto messages = messagesOf(dump[0]);
    edit(messages);
    dump[0] = joined(messages);
    return dump;
}

// The captured statistics dump (lo, a0, the end in one part) as `edit` leaves its messages.
std::vector<Part> statsEdited(const std::function<void(std::vector<Part>&)>& edit)
{
    // The end message is among those handed over here, as the last one. An edit has to leave it in
    // that place, or the dump would not read as finished.
    auto messages = messagesOf(stats()[0]);
    edit(messages);
    return {joined(messages)};
}

// The statistics dump with a0's octet counters set.
std::vector<Part> statsWithOctets(std::uint64_t in, std::uint64_t out)
{
    // Works on the second message, which is a0's. The two expectations confirm the interface and
    // the kind of attribute at the place about to be written.
    return statsEdited([&](std::vector<Part>& messages) {
        Part& a0 = messages[1];
        // 16 bytes of header and 12 of if_stats_msg put the attribute at 28. Its own header takes
        // 4 more, so the counters begin at 32.
        constexpr std::size_t attribute = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(if_stats_msg));
        EXPECT_EQ(u32At(a0, StatsIndex), 2u);
        EXPECT_EQ(a0[attribute + offsetof(rtattr, rta_type)], IFLA_STATS_LINK_64);
        const std::size_t counters = attribute + sizeof(rtattr);
        std::memcpy(a0.data() + counters + offsetof(rtnl_link_stats64, rx_bytes), &in, sizeof in);
        std::memcpy(a0.data() + counters + offsetof(rtnl_link_stats64, tx_bytes), &out, sizeof out);
    });
}

// The link dump with a0 set down.
std::vector<Part> linksWithA0Down()
{
    return linksEdited([](std::vector<Part>& messages) {
        constexpr std::size_t flags = NLMSG_HDRLEN + offsetof(ifinfomsg, ifi_flags);
        // Clears the one bit and keeps the other flags, so the administrative state is what
        // changes in a0's row.
        putU32(messages[1], flags, u32At(messages[1], flags) & ~std::uint32_t{IFF_UP});
    });
}

// A notice as the kernel sends it to its groups: the first message of a captured dump,
// of the type given.
Part notice(const std::string& dumpFile, std::uint16_t type)
{
    Part message = messagesOf(fixture(dumpFile)).front();
    putU16(message, offsetof(nlmsghdr, nlmsg_type), type);
    // A notice answers no request: it is not part of a multipart dump and its sequence is 0.
    putU16(message, offsetof(nlmsghdr, nlmsg_flags), 0);
    putU32(message, offsetof(nlmsghdr, nlmsg_seq), 0);
    return message;
}

// Finds a row by interface index, so a test does not depend on its place. The pointer leads into
// the vector given and lasts only as long as that vector; null means there is no such row.
const MIB_IFROW* rowOf(const std::vector<MIB_IFROW>& rows, DWORD index)
{
    for (const MIB_IFROW& row : rows)
        if (row.dwIndex == index)
            return &row;
    return nullptr;
}

// Keeps the order of the rows, so comparing the result checks the order as well as which
// interfaces are there.
std::vector<DWORD> indexesOf(const std::vector<MIB_IFROW>& rows)
{
    std::vector<DWORD> indexes;
    for (const MIB_IFROW& row : rows)
        indexes.push_back(row.dwIndex);
    return indexes;
}

} // namespace

TEST(LinuxSourceReplayed, CountersComeFromTheStatisticsDumpWhenTheKernelHasOne)
{
    // Two answers are lined up, enough for one read of the interfaces: the links without counters,
    // then the counters. The second read at the end of the test finds nothing left, which is how
    // it is made to fail.
    std::vector<ReplayedKernel::Request> requests;
    LinuxNetworkSource source(
        std::make_unique<ReplayedKernel>(std::deque<std::vector<Part>>{linkSkipStats(), stats()}, requests));
    const auto rows = source.interfaceRows();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    // The expected numbers are parsed from the same capture with its own sequence 4, apart from
    // the source, which numbers its requests itself.
    const auto counters = readDump(stats(), 4).dump.counters;
    EXPECT_EQ((*rows)[1].dwInOctets, static_cast<DWORD>(counters[1].stats.rx_bytes));
    // The full counters of the same read, beside the rows.
    const std::optional<OctetCounters> full = source.fullOctets((*rows)[1].dwIndex);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->in, counters[1].stats.rx_bytes);
    EXPECT_EQ(full->out, counters[1].stats.tx_bytes);
    // An index the read did not hold gives no value, which is not the same as a counter of zero.
    EXPECT_FALSE(source.fullOctets(999).has_value());
    EXPECT_EQ((*rows)[1].dwSpeed, 4294967295u) << "10 Gbit/s do not fit";
    EXPECT_EQ((*rows)[0].dwSpeed, 0u) << "the driver does not know";
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].type, RTM_GETLINK);
    EXPECT_EQ(requests[0].extMask, static_cast<std::uint32_t>(RTEXT_FILTER_SKIP_STATS));
    EXPECT_EQ(requests[1].type, RTM_GETSTATS);
    // A read that fails leaves none of the last one's.
    EXPECT_FALSE(source.interfaceRows().has_value());
    EXPECT_FALSE(source.fullOctets((*rows)[1].dwIndex).has_value());
}

// Both refusals must be remembered: the first round falls back to a link dump with counters, and
// the second round asks for that dump directly. Five answers therefore cover two reads of each
// table.
TEST(LinuxSourceReplayed, KernelWithoutStatisticsDumpGivesCountersThroughTheLinkDumpFromThenOn)
{
    const auto withStats = readDump(linkWithStats(), 2).dump;
    const auto& a0 = linkNamed(withStats, "a0");
    // No handler for the dump at all (kernels before 4.7), or none for the filter.
    for (const int refusal : {EOPNOTSUPP, EINVAL}) {
        std::vector<ReplayedKernel::Request> requests;
        auto kernel = std::make_unique<ReplayedKernel>(
            std::deque<std::vector<Part>>{
                linkSkipStats(), {errorAnswer(-refusal)}, linkWithStats(), addresses(), linkWithStats()},
            requests);
        // With notices to rely on, the source may keep the addresses it has read, which is why a
        // single address dump serves both rounds.
        kernel->watching = true;
        LinuxNetworkSource source(std::move(kernel));

        for (int read = 0; read < 2; ++read) {
            const auto rows = source.interfaceRows();
            ASSERT_TRUE(rows.has_value()) << refusal << " " << read;
            ASSERT_EQ(rows->size(), 2u) << read;
            EXPECT_EQ((*rows)[1].dwInOctets, static_cast<DWORD>(a0.stats->rx_bytes)) << read;
            EXPECT_EQ((*rows)[1].dwOutOctets, static_cast<DWORD>(a0.stats->tx_bytes)) << read;
            EXPECT_EQ(source.fullOctets((*rows)[1].dwIndex).value_or(OctetCounters{}).in, a0.stats->rx_bytes) << read;
            EXPECT_EQ((*rows)[1].dwSpeed, 4294967295u) << read;
            ASSERT_TRUE(source.addressRows().has_value()) << read;
        }
        // Asked once for statistics; refused, the link dumps carry them, and it is not asked
        // again. The addresses still wait for a notice.
        EXPECT_EQ(asked(requests),
                  (std::vector<std::string>{"links", "counters", "links+counters", "addresses", "links+counters"}))
            << refusal;
    }
}

// Unlike a refusal, a passing failure must not turn the source away from statistics dumps for
// good. The first read falls back to the link dump, and the second asks for links and counters
// apart again.
TEST(LinuxSourceReplayed, AStatisticsDumpThatFailsOtherwiseGivesOnlyThatReadToTheLinkDump)
{
    const auto withStats = readDump(linkWithStats(), 2).dump;
    const auto& a0 = linkNamed(withStats, "a0");
    const struct
    {
        const char* what;
        // An answer with no parts leaves the replayed kernel nothing to hand out, so the first
        // receive for it fails.
        std::vector<Part> answer;
    } failures[] = {
        {"the receive failed", {}},
        {"the kernel was short of memory", {errorAnswer(-ENOMEM)}},
    };
    for (const auto& failure : failures) {
        std::vector<ReplayedKernel::Request> requests;
        auto kernel = std::make_unique<ReplayedKernel>(
            std::deque<std::vector<Part>>{linkSkipStats(), failure.answer, linkWithStats(), linkSkipStats(), stats()},
            requests);
        kernel->watching = true;
        LinuxNetworkSource source(std::move(kernel));
        auto rows = source.interfaceRows();
        ASSERT_TRUE(rows.has_value()) << failure.what;
        EXPECT_EQ((*rows)[1].dwInOctets, static_cast<DWORD>(a0.stats->rx_bytes)) << failure.what;
        // The first read gave the counters of the link dump; this one must give those of the
        // statistics dump.
        rows = source.interfaceRows();
        ASSERT_TRUE(rows.has_value()) << failure.what;
        EXPECT_EQ((*rows)[1].dwInOctets, static_cast<DWORD>(readDump(stats(), 4).dump.counters[1].stats.rx_bytes))
            << failure.what;
        // The links after an error are read again, as anything may have been missed.
        EXPECT_EQ(asked(requests),
                  (std::vector<std::string>{"links", "counters", "links+counters", "links", "counters"}))
            << failure.what;
    }
}

// Two limits are checked: an interrupted dump is not taken while a further try is left, and the
// tries end at three, so a table that keeps changing cannot hold up a read for good.
TEST(LinuxSourceReplayed, InterruptedDumpIsAskedAgainAndTheThirdIsTaken)
{
    auto interrupted = addresses();
    putU16(interrupted[0], offsetof(nlmsghdr, nlmsg_flags), NLM_F_MULTI | NLM_F_DUMP_INTR);
    // The interrupted dump is cut to one address so that the row count tells which dump was used:
    // 1 for the trimmed one, 3 for a whole one.
    auto trimmed = interrupted;
    trimmed[0].resize(u32At(trimmed[0], 0)); // only lo's address

    std::vector<ReplayedKernel::Request> requests;
    LinuxNetworkSource once(
        std::make_unique<ReplayedKernel>(std::deque<std::vector<Part>>{trimmed, addresses()}, requests));
    auto rows = once.addressRows();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 3u) << "the second, whole dump";
    EXPECT_EQ(requests.size(), 2u);

    requests.clear();
    // The trimmed dump stands third and a whole one fourth. A fourth try would give three rows and
    // four requests instead of one row and three requests.
    LinuxNetworkSource always(std::make_unique<ReplayedKernel>(
        std::deque<std::vector<Part>>{interrupted, interrupted, trimmed, addresses()}, requests));
    rows = always.addressRows();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 1u) << "still interrupted at the third: as good as a moment later";
    EXPECT_EQ(requests.size(), 3u);
}

TEST(LinuxSourceReplayed, FailedOrMissingAnswersGiveNoTable)
{
    std::vector<ReplayedKernel::Request> requests;
    // An error answer to the address dump gives no value at all, so a caller can tell a failure
    // from a system without addresses.
    LinuxNetworkSource refused(std::make_unique<ReplayedKernel>(std::deque<std::vector<Part>>{noHandler()}, requests));
    EXPECT_FALSE(refused.addressRows().has_value());

    auto cut = linkSkipStats();
    cut.pop_back(); // the end never comes: the receive fails
    LinuxNetworkSource silent(std::make_unique<ReplayedKernel>(std::deque<std::vector<Part>>{cut}, requests));
    EXPECT_FALSE(silent.interfaceRows().has_value());
}

namespace {

// What one window reads in a tick: the interface table (size, then rows) and the
// address table (size, then rows). Gives the count of addresses it read.
DWORD windowTick(NetworkSource& source)
{
    // Each table is asked for twice, as callers of these functions do: once without a buffer to
    // learn the size, then with one of that size. With a kernel that does not watch, only a shared
    // read lets both calls use one answer; outside it each call would use up its own.
    ULONG size = 0;
    GetIfTable(source, nullptr, &size, TRUE_);
    std::vector<BYTE> table(size);
    EXPECT_EQ(GetIfTable(source, reinterpret_cast<MIB_IFTABLE*>(table.data()), &size, TRUE_), DWORD{NO_ERROR});
    size = 0;
    GetIpAddrTable(source, nullptr, &size, TRUE_);
    table.assign(size, 0);
    EXPECT_EQ(GetIpAddrTable(source, reinterpret_cast<MIB_IPADDRTABLE*>(table.data()), &size, TRUE_), DWORD{NO_ERROR});
    DWORD count = 0;
    // The table begins with its number of entries as a DWORD. It is copied out of the bytes, and a
    // table too small to hold it counts as 0.
    if (table.size() >= sizeof count)
        std::memcpy(&count, table.data(), sizeof count);
    return count;
}

// Lines up three answers for each tick in the order the source asks: links, counters, addresses.
// The address dump of tick i, counted from 0, is therefore at 3 * i + 2.
std::deque<std::vector<Part>> ticksOfAnswers(int ticks)
{
    std::deque<std::vector<Part>> answers;
    for (int i = 0; i < ticks; ++i) {
        answers.push_back(linkSkipStats());
        answers.push_back(stats());
        answers.push_back(addresses());
    }
    return answers;
}

} // namespace

TEST(LinuxSourceReplayed, AllReadsOfOneSharedReadShareOneAnswerOfTheKernel)
{
    // This kernel does not watch for changes, so whatever sharing is seen here comes from the
    // shared read alone and not from tables kept between reads.
    std::vector<ReplayedKernel::Request> requests;
    // The second tick's addresses are at 3 * 1 + 2 = 5. Cutting their first part after its first
    // message leaves one address, and the part with the end stays in place.
    auto answers = ticksOfAnswers(2);
    // Between the two shared reads the second address went: the next one sees it gone.
    answers[5][0].resize(u32At(answers[5][0], 0));
    answers.push_back(addresses());
    LinuxNetworkSource source(std::make_unique<ReplayedKernel>(std::move(answers), requests));
    std::vector<std::size_t> afterShare;
    std::vector<DWORD> addressesSeen;
    const auto threeWindows = [&] {
        for (int window = 0; window < 3; ++window)
            addressesSeen.push_back(windowTick(source));
        afterShare.push_back(requests.size());
    };
    inSharedReads(source, {threeWindows, threeWindows});
    // One link, one statistics and one address dump per shared read, for all three windows.
    EXPECT_EQ(afterShare, (std::vector<std::size_t>{3, 6}));
    // The first three windows agree on 3 addresses and the next three on 1, so no window saw a mix
    // of the two reads.
    EXPECT_EQ(addressesSeen, (std::vector<DWORD>{3, 3, 3, 1, 1, 1}));
    ASSERT_EQ(requests.size(), 6u);
    for (std::size_t i = 0; i < requests.size(); i += 3) {
        EXPECT_EQ(requests[i].type, RTM_GETLINK) << i;
        EXPECT_EQ(requests[i + 1].type, RTM_GETSTATS) << i;
        EXPECT_EQ(requests[i + 2].type, RTM_GETADDR) << i;
    }

    // Outside a shared read every call reads.
    const auto rows = source.addressRows();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 3u);
    EXPECT_FALSE(source.addressRows().has_value()) << "a second read, and the kernel has no more answers";
    // Six from the shared reads and two since. The call that got no answer counts too, because the
    // kernel notes a request before it looks for an answer.
    EXPECT_EQ(requests.size(), 8u);
}

TEST(LinuxSourceReplayed, AFailedReadIsNotKeptForTheRestOfTheSharedRead)
{
    std::vector<ReplayedKernel::Request> requests;
    LinuxNetworkSource source(
        std::make_unique<ReplayedKernel>(std::deque<std::vector<Part>>{noHandler(), addresses()}, requests));
    // Three calls and two requests: the first gets the error, the second asks again and succeeds,
    // and the third is served from the second.
    inSharedReads(source, {[&] {
                      EXPECT_FALSE(source.addressRows().has_value());
                      const auto rows = source.addressRows();
                      ASSERT_TRUE(rows.has_value());
                      EXPECT_EQ(rows->size(), 3u);
                      EXPECT_EQ(source.addressRows()->size(), 3u) << "the good read serves the rest";
                  }});
    EXPECT_EQ(requests.size(), 2u);
}

TEST(LinuxSourceReplayed, LinkSpeedIsAskedOnceWhileTheLinkStaysAsItWasAndNeverForLoopback)
{
    // a0's link message: the second of the captured link dump's first part.
    const Part good = fixture("link_skip_stats.0.bin");
    // The offset of a0's ifinfomsg: past the first message with its padding, then past a0's own
    // header of 16 bytes. The field offsets below are added to it.
    const std::size_t a0 = NLMSG_ALIGN(u32At(good, 0)) + NLMSG_HDRLEN;
    // Gives the captured link dump with one 32-bit field of a0 replaced. Each call starts from the
    // capture, so changes do not pile up from one read to the next.
    const auto changed = [&](std::size_t field, std::uint32_t value) {
        auto dump = linkSkipStats();
        std::memcpy(dump[0].data() + a0 + field, &value, sizeof value);
        return dump;
    };
    const std::uint32_t a0Flags = u32At(good, a0 + offsetof(ifinfomsg, ifi_flags));
    ASSERT_NE(a0Flags & IFF_UP, 0u);
    const auto down = changed(offsetof(ifinfomsg, ifi_flags), a0Flags & ~std::uint32_t{IFF_UP});
    const auto renumbered = changed(offsetof(ifinfomsg, ifi_index), 7);

    using std::chrono::seconds;
    // The clock moves by later before each read, and asked tells whether the driver must be asked.
    // After the renumbered link is asked about, 4 seconds pass without a question and 2 more bring
    // one, so an answer 4 seconds old still serves and one 6 seconds old does not.
    const struct
    {
        const char* what;
        std::vector<Part> links;
        seconds later;
        bool asked;
    } reads[] = {
        {"the first read", linkSkipStats(), seconds(0), true},
        {"the link as it was", linkSkipStats(), seconds(1), false},
        {"the link as it was, again", linkSkipStats(), seconds(1), false},
        {"the link set down", down, seconds(0), true},
        {"down as it was", down, seconds(0), false},
        {"up again", linkSkipStats(), seconds(0), true},
        {"the name on another interface", renumbered, seconds(0), true},
        {"that one as it was", renumbered, seconds(4), false},
        {"as it was, but asked long ago", renumbered, seconds(2), true},
    };
    // Each read needs both dumps, since this kernel does not watch and the links are not kept
    // between reads.
    std::deque<std::vector<Part>> answers;
    for (const auto& read : reads) {
        answers.push_back(read.links);
        answers.push_back(stats());
    }
    std::vector<ReplayedKernel::Request> requests;
    auto kernel = std::make_unique<ReplayedKernel>(std::move(answers), requests);
    // The source takes over the pointer, but the object stays where it is, so the references to it
    // and to its list remain good while the source lives.
    ReplayedKernel& replayed = *kernel;
    const std::vector<std::string>& asked = kernel->speedsAsked;
    LinuxNetworkSource source(std::move(kernel));
    for (const auto& read : reads) {
        replayed.clock += read.later;
        const std::size_t before = asked.size();
        const auto rows = source.interfaceRows();
        ASSERT_TRUE(rows.has_value()) << read.what;
        ASSERT_EQ(rows->size(), 2u) << read.what;
        EXPECT_EQ(asked.size() - before, read.asked ? 1u : 0u) << read.what;
        // Picks the row that is not lo's. a0 cannot be looked up by its index here, as some of the
        // reads give it 7 instead of 2.
        const auto& a0Row = (*rows)[0].dwIndex == 1 ? (*rows)[1] : (*rows)[0];
        EXPECT_EQ(a0Row.dwSpeed, 4294967295u) << read.what;
    }
    for (const std::string& name : asked)
        EXPECT_EQ(name, "a0") << "lo has no driver speed to ask for";
}

TEST(LinuxSourceReplayed, ASharedReadHeldOpenReadsAgainOnceItsReadIsTooOld)
{
    std::vector<ReplayedKernel::Request> requests;
    auto kernel = std::make_unique<ReplayedKernel>(std::deque<std::vector<Part>>{addresses(), addresses()}, requests);
    ReplayedKernel& replayed = *kernel;
    LinuxNetworkSource source(std::move(kernel));
    inSharedReads(source, {[&] {
                      ASSERT_TRUE(source.addressRows().has_value());
                      // 9 ms after the read it is still shared; 2 ms later it is 11 ms old and is
                      // not. The limit lies between the two.
                      replayed.clock += std::chrono::milliseconds(9);
                      ASSERT_TRUE(source.addressRows().has_value());
                      EXPECT_EQ(requests.size(), 1u) << "young enough to share";
                      replayed.clock += std::chrono::milliseconds(2);
                      ASSERT_TRUE(source.addressRows().has_value());
                      EXPECT_EQ(requests.size(), 2u) << "a shared read held open still reads every few milliseconds";
                  }});
}

TEST(LinuxSourceReplayed, QuietTicksAskOnlyForTheCountersAndEachTickHasItsOwnRead)
{
    constexpr std::uint64_t Wrap = std::uint64_t{1} << 32;
    // Chosen so that the low halves differ plainly from the full counts. In the second tick 2^32 +
    // 5 shows as 5 in the row; in the third the row shows 70 and 60.
    const OctetCounters perTick[] = {{1000, 20}, {Wrap + 5, 40}, {2 * Wrap + 70, Wrap + 60}};
    // The first tick needs the three tables. The ones after it get counters alone, so a further
    // request for links or addresses would be handed the wrong dump. The last value is lined up
    // twice, the second time for the read made after the clock has moved.
    std::deque<std::vector<Part>> answers{linkSkipStats(), statsWithOctets(perTick[0].in, perTick[0].out), addresses()};
    for (const OctetCounters& octets : {perTick[1], perTick[2], perTick[2]})
        answers.push_back(statsWithOctets(octets.in, octets.out));
    std::vector<ReplayedKernel::Request> requests;
    auto kernel = std::make_unique<ReplayedKernel>(std::move(answers), requests);
    kernel->watching = true;
    ReplayedKernel& replayed = *kernel;
    LinuxNetworkSource source(std::move(kernel));

    std::size_t tick = 0;
    const auto twoWindows = [&] {
        // Two windows and the read below fall in the same tick and must share one counters dump.
        // The addresses are still three in later ticks, although they are not asked for again.
        EXPECT_EQ(windowTick(source), 3u) << tick;
        EXPECT_EQ(windowTick(source), 3u) << tick;
        const auto rows = source.interfaceRows();
        ASSERT_TRUE(rows.has_value());
        const MIB_IFROW* a0 = rowOf(*rows, 2);
        ASSERT_NE(a0, nullptr);
        // The rows' counters are the low halves and wrap; the full ones do not.
        EXPECT_EQ(a0->dwInOctets, static_cast<DWORD>(perTick[tick].in)) << tick;
        EXPECT_EQ(a0->dwOutOctets, static_cast<DWORD>(perTick[tick].out)) << tick;
        const auto full = source.fullOctets(2);
        ASSERT_TRUE(full.has_value());
        EXPECT_EQ(full->in, perTick[tick].in) << tick;
        EXPECT_EQ(full->out, perTick[tick].out) << tick;
        EXPECT_EQ(a0->dwSpeed, 4294967295u) << "the speed of the links kept";
        EXPECT_EQ(a0->dwOperStatus, MIB_IF_OPER_STATUS_OPERATIONAL);
        ++tick;
    };
    inSharedReads(source, {twoWindows, twoWindows, twoWindows});
    EXPECT_EQ(asked(requests), (std::vector<std::string>{"links", "counters", "addresses", "counters", "counters"}));
    EXPECT_EQ(replayed.speedsAsked, (std::vector<std::string>{"a0"}));

    // A speed asked long ago is asked again, also with the links kept.
    replayed.clock += std::chrono::seconds(6);
    // The 6 seconds added are past the age at which a speed is asked again. The links themselves
    // are still kept, so the kernel gets one more request for counters and none for links.
    const std::size_t before = requests.size();
    ASSERT_TRUE(source.interfaceRows().has_value());
    EXPECT_EQ(asked(requests, before), (std::vector<std::string>{"counters"}));
    EXPECT_EQ(replayed.speedsAsked, (std::vector<std::string>{"a0", "a0"}));
}

TEST(LinuxSourceReplayed, ANoticeMakesTheNextReadTakeTheTablesItMayHaveChanged)
{
    const Part linkChanged = notice("link_skip_stats.0.bin", RTM_NEWLINK);
    const Part addressCame = notice("address.0.bin", RTM_NEWADDR);
    const Part lost; // what stands for ENOBUFS
    // The two flags say which tables the next read must take again. A link notice costs both
    // tables, an address notice only the addresses. Where it cannot be known what was missed or
    // meant, both are read.
    const struct
    {
        const char* what;
        std::vector<Part> notices;
        bool links;
        bool addresses;
    } cases[] = {
        {"nothing came", {}, false, false},
        {"a link changed", {linkChanged}, true, true},
        {"a link went", {notice("link_skip_stats.0.bin", RTM_DELLINK)}, true, true},
        {"an address came", {addressCame}, false, true},
        {"an address went", {notice("address.0.bin", RTM_DELADDR)}, false, true},
        {"two address notices in one part", {joined({addressCame, addressCame})}, false, true},
        {"an address notice, then a link notice", {addressCame, linkChanged}, true, true},
        {"notices lost (the socket overran)", {lost}, true, true},
        {"notices lost, then an address notice", {lost, addressCame}, true, true},
        {"bytes that are no message", {Part(10, 0xff)}, true, true},
        {"a notice of another kind", {notice("link_skip_stats.0.bin", RTM_NEWROUTE)}, true, true},
    };
    for (const auto& c : cases) {
        // What a read asks for, and the answers: a0 down in the links read again, one
        // address left in the addresses read again.
        std::vector<std::string> second;
        // The first read fills both tables. What follows differs from it on purpose, a0 down and a
        // single address, so the results show whether a table was read again or kept.
        std::deque<std::vector<Part>> answers{linkSkipStats(), stats(), addresses()};
        if (c.links) {
            second.emplace_back("links");
            answers.push_back(linksWithA0Down());
        }
        second.emplace_back("counters");
        answers.push_back(stats());
        if (c.addresses) {
            second.emplace_back("addresses");
            auto trimmed = addresses();
            trimmed[0].resize(u32At(trimmed[0], 0));
            answers.push_back(trimmed);
        }
        answers.push_back(stats());

        std::vector<ReplayedKernel::Request> requests;
        auto kernel = std::make_unique<ReplayedKernel>(std::move(answers), requests);
        kernel->watching = true;
        ReplayedKernel& replayed = *kernel;
        LinuxNetworkSource source(std::move(kernel));
        ASSERT_TRUE(source.interfaceRows().has_value()) << c.what;
        ASSERT_TRUE(source.addressRows().has_value()) << c.what;
        // Put in only after both tables were read, so the notices tell of changes to what the
        // source already holds.
        replayed.notices.assign(c.notices.begin(), c.notices.end());

        // The first round must fetch what the notices touched. The second must ask for counters
        // alone and still show the changed state, which proves that the new tables were kept and
        // the notices used once.
        for (const auto& expected : {second, std::vector<std::string>{"counters"}}) {
            const std::size_t before = requests.size();
            const auto rows = source.interfaceRows();
            const auto addressRows = source.addressRows();
            EXPECT_EQ(asked(requests, before), expected) << c.what;
            EXPECT_TRUE(replayed.notices.empty()) << c.what << ": every notice waiting is taken";
            ASSERT_TRUE(rows.has_value()) << c.what;
            ASSERT_TRUE(addressRows.has_value()) << c.what;
            ASSERT_NE(rowOf(*rows, 2), nullptr) << c.what;
            EXPECT_EQ(rowOf(*rows, 2)->dwAdminStatus, c.links ? MIB_IF_ADMIN_STATUS_DOWN : MIB_IF_ADMIN_STATUS_UP)
                << c.what;
            EXPECT_EQ(addressRows->size(), c.addresses ? 1u : 3u) << c.what;
        }
    }
}

TEST(LinuxSourceReplayed, ARemovedLinksLastCountersComeFromItsRemovalNotice)
{
    // a0's removal notice, as the kernel sends it: the link message with its counters.
    Part removal = messagesOf(linkWithStats()[0])[1];
    // Confirms that the second message is a0's before it is made into a notice.
    ASSERT_EQ(u32At(removal, LinkIndex), 2u);
    putU16(removal, offsetof(nlmsghdr, nlmsg_type), RTM_DELLINK);
    putU16(removal, offsetof(nlmsghdr, nlmsg_flags), 0);
    putU32(removal, offsetof(nlmsghdr, nlmsg_seq), 0);
    // Takes a copy of the statistics. The reference linkNamed gives leads into a temporary dump
    // that ends with this statement.
    const auto a0Stats = linkNamed(readDump(linkWithStats(), 2).dump, "a0").stats;
    ASSERT_TRUE(a0Stats.has_value());
    ASSERT_GT(a0Stats->tx_bytes, 0u);

    // The parser is checked first by itself: a removal marks the links as changed and also hands
    // over the interface index with its last counters.
    netlink::Changes changes;
    netlink::readNotices(removal, changes);
    EXPECT_TRUE(changes.links);
    ASSERT_EQ(changes.removed.size(), 1u);
    EXPECT_EQ(changes.removed[0].index, 2u);
    EXPECT_EQ(changes.removed[0].stats.rx_bytes, a0Stats->rx_bytes);
    EXPECT_EQ(changes.removed[0].stats.tx_bytes, a0Stats->tx_bytes);

    // a0 is the second message in the link dump and in the statistics dump alike, so one edit
    // serves both.
    const auto withoutA0 = [](std::vector<Part>& messages) { messages.erase(messages.begin() + 1); };
    std::vector<ReplayedKernel::Request> requests;
    auto kernel = std::make_unique<ReplayedKernel>(
        std::deque<std::vector<Part>>{linkSkipStats(), stats(), linksEdited(withoutA0), statsEdited(withoutA0)},
        requests);
    kernel->watching = true;
    ReplayedKernel& replayed = *kernel;
    LinuxNetworkSource source(std::move(kernel));
    ASSERT_TRUE(source.interfaceRows().has_value());
    EXPECT_FALSE(source.octetsAtRemoval(2).has_value()) << "a0 is still there";
    replayed.notices.push_back(removal);
    const auto rows = source.interfaceRows();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rowOf(*rows, 2), nullptr);
    // The row is gone by now, and the dumps read after the removal no longer mention a0. The
    // numbers can be had only from what the notice carried.
    const std::optional<OctetCounters> last = source.octetsAtRemoval(2);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->in, a0Stats->rx_bytes);
    EXPECT_EQ(last->out, a0Stats->tx_bytes);
    EXPECT_FALSE(source.octetsAtRemoval(1).has_value()) << "lo was never removed";
}

TEST(LinuxSourceReplayed, ALastReadingAsksTheKernelEvenWithinASharedRead)
{
    std::vector<ReplayedKernel::Request> requests;
    // The third answer goes to the question about interface 99 and the fourth to the one about a0.
    // Each octetsNow uses up an answer, even when the link turns out not to exist.
    auto kernel = std::make_unique<ReplayedKernel>(
        std::deque<std::vector<Part>>{linkSkipStats(), stats(), stats(), statsWithOctets(7000000000, 9000000000)},
        requests);
    kernel->watching = true;
    LinuxNetworkSource source(std::move(kernel));
    inSharedReads(source, {[&] {
                      ASSERT_TRUE(source.interfaceRows().has_value());
                      EXPECT_FALSE(source.octetsNow(99).has_value()) << "no such link";
                      const std::optional<OctetCounters> now = source.octetsNow(2);
                      ASSERT_TRUE(now.has_value());
                      EXPECT_EQ(now->in, 7000000000u);
                      EXPECT_EQ(now->out, 9000000000u);
                      // The low half of 7000000000 is 7000000000 - 4294967296 = 2705032704. The
                      // row shows the last reading without a further request, as the four counted
                      // below confirm.
                      EXPECT_EQ(rowOf(*source.interfaceRows(), 2)->dwInOctets, static_cast<DWORD>(7000000000))
                          << "the rest of the shared read shares the last reading";
                  }});
    EXPECT_EQ(asked(requests), (std::vector<std::string>{"links", "counters", "counters", "counters"}));
}

TEST(LinuxSourceReplayed, ALinkInOnlyOneOfTheCountersAndTheLinksKeptMakesTheLinksReadAgain)
{
    // Gives a0's message the index 7. Where the index sits is a parameter, so the same edit can be
    // made to a statistics dump and to a link dump, which keeps the two in agreement.
    const auto a0As7 = [](std::size_t indexAt) {
        return [indexAt](std::vector<Part>& messages) { putU32(messages[1], indexAt, 7); };
    };
    // Adds a copy of a0 under index 7 directly behind a0. In a statistics dump this keeps it in
    // front of the end message, where it is still read.
    const auto newcomer7 = [](std::size_t indexAt) {
        return [indexAt](std::vector<Part>& messages) {
            ASSERT_GE(messages.size(), 2u);
            // Built afresh rather than by insert, which g++ -O3 warns about wrongly.
            std::vector<Part> edited;
            edited.reserve(messages.size() + 1);
            for (std::size_t i = 0; i < messages.size(); ++i) {
                edited.push_back(messages[i]);
                if (i == 1) {
                    edited.push_back(messages[i]);
                    putU32(edited.back(), indexAt, 7);
                }
            }
            messages = std::move(edited);
        };
    };
    const auto withoutA0 = [](std::vector<Part>& messages) { messages.erase(messages.begin() + 1); };
    // No notice is sent in these cases. The source has to see from the counters alone that the
    // links it keeps are out of date.
    const struct
    {
        const char* what;
        std::vector<Part> counters; // of the kernel now, which the links read again agree with
        std::vector<Part> links;
        std::vector<DWORD> indexes;
    } cases[] = {
        {"a0 went", statsEdited(withoutA0), linksEdited(withoutA0), {1}},
        {"an interface came", statsEdited(newcomer7(StatsIndex)), linksEdited(newcomer7(LinkIndex)), {1, 2, 7}},
        {"a0 under another number", statsEdited(a0As7(StatsIndex)), linksEdited(a0As7(LinkIndex)), {1, 7}},
    };
    for (const auto& c : cases) {
        std::vector<ReplayedKernel::Request> requests;
        // Two answers for the first read, three for the second, which finds the mismatch, reads
        // the links and then takes the counters again, and one for the third, by which time the
        // two agree.
        auto kernel = std::make_unique<ReplayedKernel>(
            std::deque<std::vector<Part>>{linkSkipStats(), stats(), c.counters, c.links, c.counters, c.counters},
            requests);
        kernel->watching = true;
        LinuxNetworkSource source(std::move(kernel));
        ASSERT_TRUE(source.interfaceRows().has_value()) << c.what;
        // The same indexes are expected in both rounds, so the links read again must have been
        // kept for the second.
        for (const auto& expected :
             {std::vector<std::string>{"counters", "links", "counters"}, std::vector<std::string>{"counters"}}) {
            const std::size_t before = requests.size();
            const auto rows = source.interfaceRows();
            EXPECT_EQ(asked(requests, before), expected) << c.what;
            ASSERT_TRUE(rows.has_value()) << c.what;
            EXPECT_EQ(indexesOf(*rows), c.indexes) << c.what;
        }
    }

    // Links read just before the counters may differ from them by one that went in
    // between: it counts from zero, and the next read takes the links again.
    std::vector<ReplayedKernel::Request> requests;
    auto kernel = std::make_unique<ReplayedKernel>(
        std::deque<std::vector<Part>>{linkSkipStats(), statsEdited(withoutA0), linksEdited(withoutA0),
                                      statsEdited(withoutA0)},
        requests);
    kernel->watching = true;
    LinuxNetworkSource source(std::move(kernel));
    auto rows = source.interfaceRows();
    ASSERT_TRUE(rows.has_value());
    // The links were read in this same read, so the difference does not make it start over: a0 is
    // still listed, and the four requests at the end show that nothing more was asked for.
    EXPECT_EQ(indexesOf(*rows), (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(rowOf(*rows, 2)->dwInOctets, 0u);
    // Here the links are asked for before the counters, not after a mismatch as in the cases
    // above. The difference seen in the last read was remembered.
    rows = source.interfaceRows();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(indexesOf(*rows), (std::vector<DWORD>{1}));
    EXPECT_EQ(asked(requests), (std::vector<std::string>{"links", "counters", "links", "counters"}));
}
