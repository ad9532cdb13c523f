// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The IPv4 address table as a short numbered list of adapters: at most five address
// rows, grouped by the interface that owns them, each group one adapter.

#include "platform/iphlpapi.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>

class NetworkSource;

class clsAdaptors final
{
    Q_DISABLE_COPY_MOVE(clsAdaptors)

public:
    // Reads the table at once; a failure shows "ERROR reading IP Table" and the object
    // keeps what the read stored before it.
    explicit clsAdaptors(NetworkSource& source);

    // Re-reads the table and returns the number of adapters, 0 on any failure.
    qint16 Count_adaptors() { return UpdateAdaptorCount(); }

    // Dotted address, mask and broadcast of adapter Index's first row (0-based), written
    // when the row's field changes. An index out of range shows a message and gives an
    // empty text.
    QString Adaptor_IP(qint16 Index) const;
    QString Adaptor_Subnet(qint16 Index) const;
    QString Adaptor_BroadCast(qint16 Index) const;

    // Interface index of adapter index1 (0-based); throws std::out_of_range outside
    // 0..Count_adaptors()-1 of the last read.
    DWORD T_index(qint32 index1) const;

    qint16 UpdateAdaptorCount();

    static constexpr int Capacity = 5;

private:
    // False when the platform reports no size, which leaves everything as it was.
    bool ReadAddressTable();
    void GroupAddressRows();
    // An address field and its text, written again only when the field changes.
    struct AddressText
    {
        DWORD field = 0;
        QString text;
        const QString& of(DWORD value);
    };
    struct GroupTexts
    {
        AddressText address;
        AddressText mask;
        AddressText broadcast;
    };
    QString addressText(qint16 Index, AddressText GroupTexts::*which) const;

    NetworkSource& m_source;
    qint32 m_AddressCount = 0;
    std::array<MIB_IPADDRROW, Capacity> m_AddressRows{};
    std::array<std::uint8_t, Capacity> m_GroupOfRow{};
    std::array<MIB_IPADDRROW, Capacity> m_GroupFirstRow{};
    std::array<GroupTexts, Capacity> m_GroupTexts{};
    qint16 m_GroupCount = 0;
};

// The text form of an address field as stored: its four bytes in storage order, b0.b1.b2.b3.
QString DottedQuad(DWORD field);
