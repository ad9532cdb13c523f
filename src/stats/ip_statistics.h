// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything one monitor window shows about its adapter, rebuilt from the interface
// table and the address table on every update.

#include "platform/iphlpapi.h"

#include <QObject>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class NetworkSource;
class clsAdaptors;

// What an update or the creation passes to its caller: no adapter to number, or an
// interface table shorter than the adapter count.
class StatisticsError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One adapter's record. Counters and speed hold the platform's unsigned bits.
struct AdaptorStats
{
    static constexpr int TypeTextWidth = 15;
    static constexpr int StatusTextWidth = 20;

    qint32 InOctets = 0;
    qint32 OutOctets = 0;
    qint32 LinkSpeed = 0;
    QString IPText;
    QString SubnetText;
    QString BroadcastText;
    // A record never filled holds NULs here, which display as nothing.
    QString TypeText = QString(TypeTextWidth, QChar(0));
    QString StatusText = QString(StatusTextWidth, QChar(0));
    qint32 InErrors = 0;
    qint32 OutErrors = 0;
    qint32 InUnknownProtos = 0;
    // The interface the record was matched to; 0 when none. Lets a window notice that its
    // number now stands for another interface.
    DWORD InterfaceIndex = 0;
    // The octet counters at the width the source has them (the 32-bit ones above are
    // their low halves): what rates and totals are counted from.
    quint64 InOctets64 = 0;
    quint64 OutOctets64 = 0;
};

// The record reads (BytesRecieved() ... ErrorPacketsSnd()) use the record numbered
// Choose_Adaptor() and never fail: without such a record they give 0 or an empty text.
class clsIPStatistics final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(clsIPStatistics)

public:
    // Reads both tables and fills the records once. Throws StatisticsError when the
    // address table gives no adapter. The source must outlive the object.
    explicit clsIPStatistics(NetworkSource& source, QObject* parent = nullptr);
    ~clsIPStatistics() override;

    // Rebuilds every record. Throws StatisticsError when there is no adapter (the count
    // then reads 0) or the interface table holds fewer rows than adapters.
    void Update_Adaptors_Stat();

    // LinkSpeed / speed, rounded to 2 decimals; 0 when speed is 0.
    double Connection_Speed(qint32 speed) const;
    qint32 BytesRecieved() const;
    qint32 BytesSends() const;
    qint32 ErrorPacketsRcv() const;
    qint32 Found_Adaptors() const { return m_Found_Adaptors; }

    qint32 Choose_Adaptor() const { return m_Choose_Adaptor; }
    // Below 1: shows "adaptor To low " and chooses 1. Above Found_Adaptors(): emits
    // AdaptorError(1), keeps the choice and touches nothing afterwards, so a handler may
    // delete this object's owner (and so this object) with deleteLater.
    void setChoose_Adaptor(qint32 Adaptor);

    QString Local_IP() const;
    QString Subnet() const;
    QString BroadcastAddr() const;
    QString Interface_Type() const;  // 15 characters
    QString OperationStatus() const; // 20 characters
    qint32 UnknowProtocolsRvc() const;
    qint32 ErrorPacketsSnd() const;
    // The interface index of the chosen record; 0 without one.
    DWORD InterfaceIndex() const;
    // BytesRecieved and BytesSends at full width; 0 without a record.
    quint64 BytesRecieved64() const;
    quint64 BytesSends64() const;

Q_SIGNALS:
    // 1: the chosen adapter number is above the adapter count.
    void AdaptorError(qint16 ErrorDiscription);

private:
    const AdaptorStats* chosen() const;
    static QString InterfaceTypeName(DWORD code);
    static QString OperStatusName(DWORD code);

    NetworkSource& m_source;
    ULONG m_IfTableSize = 0;
    DWORD m_LastResult = 0;
    qint32 m_Choose_Adaptor = 0;
    qint32 m_Found_Adaptors = 0;
    MIB_IFROW m_CurrentRow{};
    std::vector<AdaptorStats> m_Stats; // record n at index n - 1
    std::unique_ptr<clsAdaptors> m_Adaptors;
    // Each adapter's address as a record shows it, made again only when the address changes.
    struct ShownAddress
    {
        QString address;
        QString shown;
    };
    std::vector<ShownAddress> m_ShownAddresses;
};
