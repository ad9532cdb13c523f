// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rtnetlink answers the network source asks for, read from their bytes alone: a dump
// arrives in parts (one receive each), and each part is read into what the dump has given
// so far. No socket here, so any bytes can be fed in: captured dumps in tests, anything at
// all in the fuzz target.

#include "platform/iphlpapi.h"

#include <linux/if_link.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace netlink {

// One interface of a link dump. Its speed is the driver's, asked apart by name; its
// counters come only when the request did not skip them.
struct Link
{
    MIB_IFROW row;
    std::string name;
    std::optional<rtnl_link_stats64> stats;
};

// One interface's counters from a statistics dump.
struct Counters
{
    DWORD index = 0;
    rtnl_link_stats64 stats{};
};

// What a dump has given so far, each kind of answer in its list.
struct Dump
{
    std::vector<Link> links;
    std::vector<MIB_IPADDRROW> addresses; // IPv4 only
    std::vector<Counters> counters;
    bool interrupted = false; // the kernel saw the tables change while it dumped them
    int error = 0;            // the kernel's error answer (a negative errno), when it gave one
};

// How a dump stands after a part: it goes on in the next part (More), it ended (Done), it
// ended but the tables changed under it, so ask again (Interrupted), or the kernel
// answered with an error or a message does not fit its part (Failed).
enum class PartResult { More, Done, Interrupted, Failed };

// Reads one part of the dump that answers request `sequence` into `dump`. Messages of
// another request (left over from a dump given up on) are passed over, and so are
// messages too short for their kind; an attribute that overruns its message ends the
// walk over that message's attributes.
PartResult readDumpPart(std::span<const std::uint8_t> part, std::uint32_t sequence, Dump& dump);

// Which tables the kernel's notices of changes may have made stale.
struct Changes
{
    bool links = false;
    bool addresses = false;
    // The counters of the links removed, as their removal notices gave them.
    std::vector<Counters> removed;
};

// Reads one part of what a socket subscribed to link and address changes received into
// `changes`. A link notice marks both tables (addresses name their link), an address
// notice the addresses; any other message, or bytes that do not read as messages, mark
// both, as nobody can tell what they were about. A removal notice also gives the link's
// last counters.
void readNotices(std::span<const std::uint8_t> part, Changes& changes);

// The counters of a link: those of its link message, else those of the statistics dump,
// else zeros (it came between the two dumps).
rtnl_link_stats64 statsOf(const Link& link, const std::vector<Counters>& counters);

// The interface table in index order, each row with the counters of its link message or
// else of the statistics dump; one that came between the two dumps counts from zero.
std::vector<MIB_IFROW> interfaceTable(const std::vector<Link>& links, const std::vector<Counters>& counters);

// The address table in the order of the addresses.
std::vector<MIB_IPADDRROW> addressTable(std::vector<MIB_IPADDRROW> addresses);

} // namespace netlink
