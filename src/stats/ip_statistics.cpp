// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/ip_statistics.h"

#include "platform/msgbox.h"
#include "platform/network_source.h"
#include "platform/numbers.h"
#include "stats/adaptors.h"

#include <cstring>

namespace {

const QString NotSupportedText = QStringLiteral("IP Helper is not supported by this system.");
const QString ChoiceTooLowText = QStringLiteral("adaptor To low ");
const QString LocalhostAddress = QStringLiteral("127.0.0.1");
const QString LocalhostSuffix = QStringLiteral(" (localhost)");
const QString AddressSuffix = QStringLiteral(" By Quorrin");
constexpr qint16 ChoiceAboveCount = 1;
constexpr int SpeedDecimals = 2;
// The table can grow between the call that learnt its size and the read; a read that
// finds the buffer too small is repeated at the size just reported, this often.
constexpr int GrowRetries = 2;

// Keeps the 32 bits and changes only how they read: 4000000000 becomes -294967296.
// Connection_Speed casts back to unsigned before it calculates.
qint32 bitsOf(DWORD value)
{
    return static_cast<qint32>(value);
}

} // namespace

clsIPStatistics::clsIPStatistics(NetworkSource& source, QObject* parent)
    : QObject(parent)
    , m_source(source)
{
    // Without a buffer the call only reports the size, so the order of rows does not matter yet.
    // The size stays in m_IfTableSize, where later updates start from it.
    const DWORD sizeResult = GetIfTable(m_source, nullptr, &m_IfTableSize, FALSE_);
    std::vector<BYTE> buffer(m_IfTableSize);
    if (sizeResult == ERROR_NOT_SUPPORTED)
        forms::MsgBox(NotSupportedText);
    // With no size there is no buffer: the call then only asks for the size again.
    const DWORD readResult = GetIfTable(
        m_source, buffer.empty() ? nullptr : reinterpret_cast<MIB_IFTABLE*>(buffer.data()), &m_IfTableSize, TRUE_);
    // A failed read is no exception: the object exists with no records and a count of 0, and a
    // later update can still fill it, creating m_Adaptors itself.
    if (readResult != NO_ERROR)
        return;
    if (!m_Adaptors)
        m_Adaptors = std::make_unique<clsAdaptors>(m_source);
    m_Found_Adaptors = m_Adaptors->Count_adaptors();
    m_Stats.assign(static_cast<std::size_t>(m_Found_Adaptors), AdaptorStats{});
    // This reads both tables again. A StatisticsError from it leaves the constructor, so the
    // caller gets no object.
    Update_Adaptors_Stat();
}

// Defined here because the header only declares clsAdaptors, and the unique_ptr needs the complete
// type to delete it.
clsIPStatistics::~clsIPStatistics() = default;

// Reads the interface table, re-reads the adapters, then joins the two by interface index into
// fresh records. Pointers from chosen() do not survive this call.
void clsIPStatistics::Update_Adaptors_Stat()
{
    std::vector<BYTE> buffer;
    for (int attempt = 0; attempt <= GrowRetries; ++attempt) {
        // Cleared on every attempt, so a read that writes nothing counts 0 entries below.
        buffer.assign(m_IfTableSize, 0);
        const ULONG before = m_IfTableSize;
        m_LastResult = GetIfTable(m_source, buffer.empty() ? nullptr : reinterpret_cast<MIB_IFTABLE*>(buffer.data()),
                                  &m_IfTableSize, TRUE_);
        // Repeats only when the table outgrew a real buffer: 1000 bytes offered and 1900 needed
        // leads to a second read with 1900. An offer of 0 was just a question for the size, so it
        // stops there.
        if (m_LastResult != ERROR_INSUFFICIENT_BUFFER || m_IfTableSize <= before || before == 0)
            break;
    }

    if (buffer.empty()) {
        // Nothing to read rows from; the next update reads at whatever size this call learnt.
        m_Found_Adaptors = 0;
        m_Stats.clear();
        return;
    }

    if (!m_Adaptors)
        m_Adaptors = std::make_unique<clsAdaptors>(m_source);
    m_Found_Adaptors = m_Adaptors->Count_adaptors();
    // Every record starts from its defaults, so an adapter that finds no interface row shows no
    // values of an earlier update.
    m_Stats.assign(static_cast<std::size_t>(m_Found_Adaptors), AdaptorStats{});
    // Thrown after the count and the records were emptied, so a caller that catches it finds both
    // consistent.
    if (m_Found_Adaptors == 0)
        throw StatisticsError("no IPv4 adapter to number");

    DWORD entries = 0;
    if (buffer.size() >= sizeof entries)
        std::memcpy(&entries, buffer.data(), sizeof entries);
    // The comparison comes first because the sizes are unsigned: subtracting the header from a
    // smaller buffer would wrap to a huge row count.
    const std::size_t rowsInBuffer
        = buffer.size() < IfTableHeader ? 0 : (buffer.size() - IfTableHeader) / sizeof(MIB_IFROW);
    const std::size_t rows = std::min<std::size_t>(entries, rowsInBuffer);

    // Record n is the n-th interface, by ascending index, that owns an address; an
    // interface without one takes no number.
    qint32 record = 0;
    // Record numbers follow the interface table, j follows the address table. If the address table
    // lists interfaces 3 and 1, interface 1 becomes record 1 with j = 1, and interface 3 becomes
    // record 2 with j = 0.
    for (std::size_t row = 0; row < rows && record < m_Found_Adaptors; ++row) {
        std::memcpy(&m_CurrentRow, buffer.data() + IfTableHeader + sizeof(MIB_IFROW) * row, sizeof(MIB_IFROW));
        for (qint16 j = 0; j < m_Found_Adaptors; ++j) {
            if (m_CurrentRow.dwIndex != m_Adaptors->T_index(j))
                continue;
            AdaptorStats& stats = m_Stats[static_cast<std::size_t>(record)];
            ++record;
            stats.InterfaceIndex = m_CurrentRow.dwIndex;
            const QString address = m_Adaptors->Adaptor_IP(j);
            // Kept by j, not by record, and never shrunk; unlike m_Stats it outlives the update,
            // so an unchanged address reuses its text.
            if (m_ShownAddresses.size() <= static_cast<std::size_t>(j))
                m_ShownAddresses.resize(static_cast<std::size_t>(j) + 1);
            ShownAddress& shown = m_ShownAddresses[static_cast<std::size_t>(j)];
            if (shown.shown.isEmpty() || shown.address != address) {
                shown.address = address;
                shown.shown = address + (address == LocalhostAddress ? LocalhostSuffix : AddressSuffix);
            }
            stats.IPText = shown.shown;
            // The localhost record is complete here: it takes a number and keeps its interface
            // index and address, while counters and speed stay 0 and the other texts keep their
            // defaults.
            if (address == LocalhostAddress)
                break;
            stats.SubnetText = m_Adaptors->Adaptor_Subnet(j);
            stats.BroadcastText = m_Adaptors->Adaptor_BroadCast(j);
            stats.LinkSpeed = bitsOf(m_CurrentRow.dwSpeed);
            stats.InOctets = bitsOf(m_CurrentRow.dwInOctets);
            stats.OutOctets = bitsOf(m_CurrentRow.dwOutOctets);
            // Full counters only when they are of this very row: their low halves are its fields.
            const std::optional<OctetCounters> full = m_source.fullOctets(m_CurrentRow.dwIndex);
            // Both directions must agree. A full count of 5000000000 has the low half 705032704;
            // if the row holds another number, the two readings differ in time and the row's own
            // 32-bit fields are used for both.
            const bool ofThisRow = full && static_cast<DWORD>(full->in) == m_CurrentRow.dwInOctets
                && static_cast<DWORD>(full->out) == m_CurrentRow.dwOutOctets;
            stats.InOctets64 = ofThisRow ? full->in : m_CurrentRow.dwInOctets;
            stats.OutOctets64 = ofThisRow ? full->out : m_CurrentRow.dwOutOctets;
            stats.TypeText = InterfaceTypeName(m_CurrentRow.dwType);
            stats.StatusText = OperStatusName(m_CurrentRow.dwOperStatus);
            stats.InErrors = bitsOf(m_CurrentRow.dwInErrors);
            stats.OutErrors = bitsOf(m_CurrentRow.dwOutErrors);
            stats.InUnknownProtos = bitsOf(m_CurrentRow.dwInUnknownProtos);
            break;
        }
    }

    // Measured by the room in the buffer, not by the entry count, and only after the records were
    // filled, so those matched so far remain when this throws.
    if (rowsInBuffer < static_cast<std::size_t>(m_Found_Adaptors))
        throw StatisticsError("interface table holds fewer rows than there are adapters");
}

QString clsIPStatistics::InterfaceTypeName(DWORD code)
{
    QString name;
    switch (code) {
    case MIB_IF_TYPE_OTHER:
        name = QStringLiteral("Other");
        break;
    case MIB_IF_TYPE_ETHERNET:
        name = QStringLiteral("Ethernet");
        break;
    case MIB_IF_TYPE_TOKENRING:
        name = QStringLiteral("Tokenring");
        break;
    case MIB_IF_TYPE_FDDI:
        name = QStringLiteral("FDDI");
        break;
    case MIB_IF_TYPE_PPP:
        name = QStringLiteral("PPP");
        break;
    case MIB_IF_TYPE_LOOPBACK:
        name = QStringLiteral("Loopback");
        break;
    case MIB_IF_TYPE_SLIP:
        name = QStringLiteral("Slip");
        break;
    default:
        break;
    }
    // Padded or cut to exactly 15 characters: "Ethernet" gets 7 blanks, and an unlisted code gives
    // 15 blanks.
    return name.leftJustified(AdaptorStats::TypeTextWidth, u' ', true);
}

QString clsIPStatistics::OperStatusName(DWORD code)
{
    QString name;
    switch (code) {
    case MIB_IF_OPER_STATUS_NON_OPERATIONAL:
        name = QStringLiteral("Not operational");
        break;
    case MIB_IF_OPER_STATUS_UNREACHABLE:
        name = QStringLiteral("Unreachable");
        break;
    case MIB_IF_OPER_STATUS_DISCONNECTED:
        name = QStringLiteral("Disconnected");
        break;
    case MIB_IF_OPER_STATUS_CONNECTING:
        name = QStringLiteral("Connecting");
        break;
    case MIB_IF_OPER_STATUS_CONNECTED:
        name = QStringLiteral("Connected");
        break;
    case MIB_IF_OPER_STATUS_OPERATIONAL:
        name = QStringLiteral("Operational");
        break;
    default:
        break;
    }
    // Same fixed width rule with 20 characters: "Not operational" gets 5 blanks, an unlisted code
    // gives 20.
    return name.leftJustified(AdaptorStats::StatusTextWidth, u' ', true);
}

void clsIPStatistics::setChoose_Adaptor(qint32 Adaptor)
{
    if (Adaptor < 1) {
        forms::MsgBox(ChoiceTooLowText);
        // Chosen even when there are no adapters; chosen() then finds no record and the reads give
        // 0 or empty texts.
        m_Choose_Adaptor = 1;
        return;
    }
    if (Adaptor > m_Found_Adaptors) {
        // The handler may release this object: nothing of it is touched after the emit.
        Q_EMIT AdaptorError(ChoiceAboveCount);
        return;
    }
    m_Choose_Adaptor = Adaptor;
}

const AdaptorStats* clsIPStatistics::chosen() const
{
    // Checked on every read because an update can shrink the records under a standing choice:
    // choice 3 with 2 records gives null, and works again once a third record returns. The initial
    // choice of 0 also ends here.
    if (m_Choose_Adaptor < 1 || m_Choose_Adaptor > static_cast<qint32>(m_Stats.size()))
        return nullptr;
    return &m_Stats[static_cast<std::size_t>(m_Choose_Adaptor - 1)];
}

double clsIPStatistics::Connection_Speed(qint32 speed) const
{
    const AdaptorStats* stats = chosen();
    if (stats == nullptr || speed == 0)
        return 0;
    // The platform's speed is unsigned: a 4 Gbit/s link is 4000000000, not negative.
    const double link = static_cast<std::uint32_t>(stats->LinkSpeed);
    // For example, a link of 100000000 and a speed of 1024000 give 97.65625, returned as 97.66.
    return forms::RoundHalfEven(link / speed, SpeedDecimals);
}

DWORD clsIPStatistics::InterfaceIndex() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->InterfaceIndex : 0;
}

// Signed view of an unsigned counter: 3000000000 reads as -1294967296. Use BytesRecieved64() for
// arithmetic.
qint32 clsIPStatistics::BytesRecieved() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->InOctets : 0;
}

// When the full counters did not match the row, this is the 32-bit field widened, so between two
// updates the value can drop, by wrapping past 4294967295 or by switching source.
quint64 clsIPStatistics::BytesRecieved64() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->InOctets64 : 0;
}

quint64 clsIPStatistics::BytesSends64() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->OutOctets64 : 0;
}

qint32 clsIPStatistics::BytesSends() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->OutOctets : 0;
}

qint32 clsIPStatistics::ErrorPacketsRcv() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->InErrors : 0;
}

qint32 clsIPStatistics::ErrorPacketsSnd() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->OutErrors : 0;
}

qint32 clsIPStatistics::UnknowProtocolsRvc() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->InUnknownProtos : 0;
}

QString clsIPStatistics::Local_IP() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->IPText : QString();
}

// Also empty for the localhost record, which is never given a mask.
QString clsIPStatistics::Subnet() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->SubnetText : QString();
}

QString clsIPStatistics::BroadcastAddr() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->BroadcastText : QString();
}

// Three outcomes: a padded name for a filled record, 15 NULs for the localhost record or one
// without a match, and an empty text when no record is chosen.
QString clsIPStatistics::Interface_Type() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->TypeText : QString();
}

QString clsIPStatistics::OperationStatus() const
{
    const AdaptorStats* stats = chosen();
    return stats != nullptr ? stats->StatusText : QString();
}
