// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scripted machine most tests run on: adapter n is interface 10 + n, an Ethernet
// interface of its own, with the one address 198.51.100.(10 + n).

#include "support/fakes/scripted_network_source.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace testsupport {

inline DWORD interfaceIndex(int adaptor)
{
    return static_cast<DWORD>(10 + adaptor);
}
inline QString addressOf(int adaptor)
{
    return QStringLiteral("198.51.100.%1").arg(10 + adaptor);
}

// Adapters 1..count on the source. An interface the source has already keeps its row,
// so that counters a test set run on.
inline void setScriptedAdaptors(ScriptedNetworkSource& source, int count)
{
    std::vector<MIB_IPADDRROW> addresses;
    std::vector<MIB_IFROW> interfaces;
    for (int n = 1; n <= count; ++n) {
        const DWORD index = interfaceIndex(n);
        addresses.push_back(ScriptedNetworkSource::addressRow(addressOf(n).toStdString(), index));
        const auto kept = std::find_if(source.interfaces().begin(), source.interfaces().end(),
                                       [index](const MIB_IFROW& row) { return row.dwIndex == index; });
        interfaces.push_back(kept != source.interfaces().end() ? *kept : ScriptedNetworkSource::interfaceRow(index));
    }
    source.setAddressRows(addresses);
    source.setInterfaceRows(interfaces);
}

} // namespace testsupport
