// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/adaptors.h"

#include "platform/log.h"
#include "platform/msgbox.h"
#include "platform/network_source.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

const QString ReadErrorText = QStringLiteral("ERROR reading IP Table");
const QString IndexTooLowText = QStringLiteral("Adaptor number(index) is too low ! ");
const QString IndexTooBigText = QStringLiteral("Adaptor number(index) is too big ! ");

// The table does not fit the five rows we keep.
class AddressTableError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

QString DottedQuad(DWORD field)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &field, sizeof bytes);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

const QString& clsAdaptors::AddressText::of(DWORD value)
{
    if (text.isEmpty() || value != field) {
        field = value;
        text = DottedQuad(value);
    }
    return text;
}

clsAdaptors::clsAdaptors(NetworkSource& source)
    : m_source(source)
{
    // Grouping is the last step of the read, so after a throw here m_GroupCount is still 0 and
    // every address lookup takes the out-of-range path.
    try {
        ReadAddressTable();
    } catch (const AddressTableError&) {
        forms::MsgBox(ReadErrorText);
    }
}

bool clsAdaptors::ReadAddressTable()
{
    ULONG size = 0;
    GetIpAddrTable(m_source, nullptr, &size, TRUE_);
    if (size == 0)
        return false;
    // Both return codes are ignored: a read that fails leaves the buffer zero-filled, so
    // its count reads 0. Only an address that came between the two calls is worth a
    // second look: the table then no longer fits, and reading 0 adapters would close the
    // windows over an address that merely arrived.
    std::vector<BYTE> buffer(size);
    constexpr int GrowRetries = 2;
    for (int attempt = 0; attempt <= GrowRetries; ++attempt) {
        // The call overwrites size with what it needs; the offered size is kept to tell real
        // growth from a repeat that could not help. At most three reads are made.
        const ULONG offered = size;
        const DWORD result = GetIpAddrTable(m_source, reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data()), &size, TRUE_);
        if (result != ERROR_INSUFFICIENT_BUFFER || size <= offered)
            break;
        // Zeroed as well as enlarged: if the last attempt ends here, the count below reads 0.
        buffer.assign(size, 0);
    }

    DWORD count = 0;
    if (buffer.size() >= sizeof count)
        std::memcpy(&count, buffer.data(), sizeof count);
    // A count above 2147483647 turns negative here; the loop then copies nothing and
    // GroupAddressRows takes it as 0.
    m_AddressCount = static_cast<qint32>(count);
    for (qint32 i = 0; i < m_AddressCount; ++i) {
        // With a count of 6, rows 0 to 4 are copied and i = 5 throws, before the array is overrun
        // and before anything is regrouped.
        if (i >= Capacity)
            throw AddressTableError("more than five IPv4 addresses");
        // A count that claims more rows than the buffer holds is not read past its end.
        const std::size_t offset = IpAddrTableHeader + sizeof(MIB_IPADDRROW) * static_cast<std::size_t>(i);
        if (offset + sizeof(MIB_IPADDRROW) > buffer.size())
            throw AddressTableError("address table shorter than its count");
        std::memcpy(&m_AddressRows[static_cast<std::size_t>(i)], buffer.data() + offset, sizeof(MIB_IPADDRROW));
    }
    GroupAddressRows();
    return true;
}

// Numbers the adapters in order of first appearance, 0 meaning not yet grouped. Rows of interfaces
// 2, 3, 2 get groups 1, 2, 1, so m_GroupCount becomes 2.
void clsAdaptors::GroupAddressRows()
{
    m_GroupOfRow.fill(0);
    // ReadAddressTable has made sure the count fits the five rows.
    const int rows = std::max(0, m_AddressCount);
    std::uint8_t next = 1;
    for (int i = 0; i < rows; ++i) {
        if (m_GroupOfRow[static_cast<std::size_t>(i)] != 0)
            continue;
        m_GroupOfRow[static_cast<std::size_t>(i)] = next;
        for (int j = i + 1; j < rows; ++j) {
            if (m_AddressRows[static_cast<std::size_t>(j)].dwIndex
                == m_AddressRows[static_cast<std::size_t>(i)].dwIndex)
                m_GroupOfRow[static_cast<std::size_t>(j)] = next;
        }
        ++next;
    }
    m_GroupCount = static_cast<qint16>(next - 1);
    // Only the first row of group k is kept, at k - 1: in the case of 2, 3, 2 these are rows 0 and
    // 1, and row 2 is not shown. Passing the fields through of() prepares the texts that
    // addressText hands out.
    for (int k = 1; k <= m_GroupCount; ++k) {
        for (int i = 0; i < rows; ++i) {
            if (m_GroupOfRow[static_cast<std::size_t>(i)] == k) {
                const MIB_IPADDRROW& first = m_AddressRows[static_cast<std::size_t>(i)];
                m_GroupFirstRow[static_cast<std::size_t>(k - 1)] = first;
                GroupTexts& texts = m_GroupTexts[static_cast<std::size_t>(k - 1)];
                texts.address.of(first.dwAddr);
                texts.mask.of(first.dwMask);
                texts.broadcast.of(first.dwBCastAddr);
                break;
            }
        }
    }
}

qint16 clsAdaptors::UpdateAdaptorCount()
{
    try {
        // Both ways of failing return 0 but leave the groups of the previous read stored, so go by
        // the returned count, not by whether a lookup still answers.
        if (!ReadAddressTable())
            return 0;
    } catch (const AddressTableError& failure) {
        // Asked at every tick of every window: told once.
        if (platform::firstTimeTold(QStringLiteral("address table %1").arg(QLatin1String(failure.what()))))
            qCWarning(lcNet,
                      "the IPv4 address table cannot be used (%s); Kelparo counts no adapters, so its windows close; "
                      "start it again once the machine has five IPv4 addresses or fewer",
                      failure.what());
        return 0;
    }
    return m_GroupCount;
}

QString clsAdaptors::addressText(qint16 Index, AddressText GroupTexts::*which) const
{
    if (Index < 0) {
        forms::MsgBox(IndexTooLowText, forms::MsgIcon::Critical);
        return {};
    }
    // With no adapters the limit is -1, so even index 0 is too big.
    if (Index > m_GroupCount - 1) {
        forms::MsgBox(IndexTooBigText, forms::MsgIcon::Critical);
        return {};
    }
    return (m_GroupTexts[static_cast<std::size_t>(Index)].*which).text;
}

QString clsAdaptors::Adaptor_IP(qint16 Index) const
{
    return addressText(Index, &GroupTexts::address);
}

QString clsAdaptors::Adaptor_Subnet(qint16 Index) const
{
    return addressText(Index, &GroupTexts::mask);
}

QString clsAdaptors::Adaptor_BroadCast(qint16 Index) const
{
    return addressText(Index, &GroupTexts::broadcast);
}

DWORD clsAdaptors::T_index(qint32 index1) const
{
    if (index1 < 0 || index1 >= m_GroupCount)
        throw std::out_of_range("no adapter " + std::to_string(index1));
    // All rows of a group share one interface index, so the first row speaks for the group.
    return m_GroupFirstRow[static_cast<std::size_t>(index1)].dwIndex;
}
