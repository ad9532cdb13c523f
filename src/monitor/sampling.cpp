// The sampling loop of a monitor window: the 500 ms tick that turns counter readings into
// rates and totals, and the save timer.

#include "meters/digital.h"
#include "meters/speedometer.h"
#include "monitor/counters.h"
#include "monitor/frm_main.h"
#include "platform/numbers.h"
#include "settings/ini.h"
#include "stats/ip_statistics.h"

#include <QPointer>

#include <limits>

namespace {

constexpr std::uint8_t FirstOfPair = 1;
constexpr std::uint8_t SecondOfPair = 2;
constexpr std::int32_t BitsPerSecond = 1;

// Most detail labels read the same from tick to tick; sizing a label to its text is the
// dearest part of a tick, so an unchanged text is left alone.
void showText(forms::Label& label, const QString& text)
{
    if (label.text() != text)
        label.setCaption(text);
}

} // namespace

void frmMain::StartMonitoring()
{
    m_Test1->setChoose_Adaptor(m_AdaptorNumber);
    if (!isLoaded())
        return;
    m_Test1->Update_Adaptors_Stat();
    m_LastBytesRecieved = m_Test1->BytesRecieved();
    m_LastBytesSends = m_Test1->BytesSends();
    tmrCount->setEnabled(true);
    Timer1->setEnabled(true);
    ctlDownloader->setMaxValue(m_MaxDownload);
    ctlDownloader->setSpeedometerCaption(QStringLiteral("Download"));
    ctlUploader->setMaxValue(m_MaxUpload);
    ctlUploader->setSpeedometerCaption(QStringLiteral("Upload"));
    ctlDigUPL->setMaxVal(ctlUploader->MaxValue());
    ctlDigDNL->setMaxVal(ctlDownloader->MaxValue());
}

void frmMain::tmrCount_Timer()
{
    // A tick already queued when the window went away.
    if (state() != State::Loaded || !m_Test1)
        return;
    const QPointer<frmMain> self(this);
    try {
        sampleTick();
    } catch (...) {
        // Whatever failed, this window closes; the others go on.
        if (self && state() == State::Loaded)
            Unload();
    }
}

// What one tick reads: the adapter count and both counters from before the refresh,
// and the counters of this refresh.
struct frmMain::Sample
{
    std::int16_t adaptorsBefore = 0;
    std::int32_t receivedBefore = 0;
    std::int32_t sentBefore = 0;
    std::int32_t received = 0;
    std::int32_t sent = 0;

    // No byte moved either way since the last refresh.
    bool idle() const { return received == receivedBefore && sent == sentBefore; }
};

// One direction of the pair: download is bytes received, upload bytes sent.
struct frmMain::Direction
{
    ctlSpeedometer& needle;
    ctlDigital& bar;
    std::int32_t& last;
    std::uint32_t& delta;
    double& firstRate;
};

void frmMain::sampleTick()
{
    Sample sample;
    if (!readSample(sample))
        return;

    showText(*lblMaxDownLoadScale, forms::NumText(ctlDownloader->MaxValue()));
    showText(*lblMaxUP, forms::NumText(ctlUploader->MaxValue()));

    if (!sample.idle()) {
        m_MetersZeroed = false;
        ++m_SampleTick;
    }

    // A changed adapter set is noticed on an idle tick when an adapter came, on a tick
    // with traffic when one went, and on any tick when an address that came or went on an
    // interface sorting before ours gave our number to another interface (its counters
    // are no reading of ours).
    const bool setChanged = m_Test1->InterfaceIndex() != m_InterfaceAtLoad
        || (sample.idle() ? sample.adaptorsBefore > m_AdaptorsAtLoad : sample.adaptorsBefore < m_AdaptorsAtLoad);
    if (rebuildSetIf(setChanged) != SetCheck::Continue)
        return;

    if (sample.idle()) {
        if (!m_MetersZeroed)
            zeroMeters();
        return;
    }

    applyDirection({*ctlDownloader, *ctlDigDNL, m_LastBytesRecieved, m_DeltaRecieved, m_FirstRateDown},
                   sample.received);
    applyDirection({*ctlUploader, *ctlDigUPL, m_LastBytesSends, m_DeltaSends, m_FirstRateUp}, sample.sent);
    // The pair is complete: the next tick with traffic starts a new one.
    if (m_SampleTick == SecondOfPair)
        m_SampleTick = 0;

    fillDetailLabels();
    countTraffic();
    showText(*Label19, forms::TimeText());
}

bool frmMain::readSample(Sample& sample)
{
    const QPointer<frmMain> self(this);
    sample.adaptorsBefore = static_cast<std::int16_t>(m_Test1->Found_Adaptors());
    sample.receivedBefore = m_Test1->BytesRecieved();
    sample.sentBefore = m_Test1->BytesSends();

    m_Test1->setChoose_Adaptor(m_AdaptorNumber);
    if (!self || state() != State::Loaded)
        return false; // AdaptorError closed the window
    m_Test1->Update_Adaptors_Stat();
    // Our adapter went with this refresh: the zeros its record now reads are no counter
    // readings, and counting them would add up to 4 GB of traffic that never was. The
    // next tick's choice of adapter reports the loss.
    if (m_Test1->Found_Adaptors() < m_AdaptorNumber)
        return false;
    sample.received = m_Test1->BytesRecieved();
    sample.sent = m_Test1->BytesSends();
    return true;
}

frmMain::SetCheck frmMain::rebuildSetIf(bool changed)
{
    if (!changed)
        return SetCheck::Continue;
    const QPointer<frmMain> self(this);
    forms::DoEvents();
    if (!self || state() != State::Loaded)
        return SetCheck::Gone; // another window's reload got there first
    Q_EMIT reloadRequested();
    return SetCheck::Reloaded;
}

void frmMain::zeroMeters()
{
    m_MetersZeroed = true;
    ctlDownloader->setNumericSpeed(QStringLiteral("0"));
    ctlDownloader->setActiveSpeed_line(0);
    ctlUploader->setActiveSpeed_line(0);
    ctlUploader->setNumericSpeed(QStringLiteral("0"));
    ctlDigUPL->setCurrentValue(0);
    ctlDigDNL->setCurrentValue(0);
    ctlDigUPL->setTxtSpeed(QStringLiteral("0"));
    ctlDigDNL->setTxtSpeed(QStringLiteral("0"));
}

void frmMain::applyDirection(const Direction& d, std::int32_t reading)
{
    d.delta = monitor::counterDelta(reading, d.last);
    const double rate = monitor::rateOf(d.delta);
    const double shown = forms::RoundHalfEven(rate, 1);
    d.needle.setNumericSpeed(forms::NumText(shown));
    // The LED bar follows the needle as it stood before this tick.
    d.bar.setCurrentValue(forms::RoundHalfEven(d.needle.ActiveSpeed_line()));
    d.bar.setTxtSpeed(d.needle.NumericSpeed());
    if (m_SampleTick == FirstOfPair)
        d.firstRate = shown;
    if (m_SampleTick == SecondOfPair)
        d.needle.setActiveSpeed_line((d.firstRate + rate) / 2);
    d.last = reading;
}

void frmMain::countTraffic()
{
    const std::int64_t moved = static_cast<std::int64_t>(m_DeltaRecieved) + m_DeltaSends;
    m_CurrentBytesUsed += moved;
    showText(*Label16, forms::NumText(m_CurrentBytesUsed));

    if (!m_RunningTotalIsNumber) {
        // A total that was never a number starts again from nothing.
        m_RunningTotal = monitor::parseTotal(m_RunningTotalText).value_or(0);
        m_RunningTotalIsNumber = true;
    }
    // A hand-edited total near the top of the range stops there instead of wrapping.
    m_RunningTotal = moved > std::numeric_limits<std::int64_t>::max() - m_RunningTotal
        ? std::numeric_limits<std::int64_t>::max()
        : m_RunningTotal + moved;
    showText(*Label17, monitor::megabytesText(m_RunningTotal));
}

void frmMain::fillDetailLabels()
{
    // A record that was never filled holds NULs, which show as nothing.
    const auto shown = [](QString text) { return text.remove(QChar(0)); };
    showText(*lblAdaptorType, shown(m_Test1->Interface_Type()));
    showText(*lblSpeedConnection, forms::NumText(m_Test1->Connection_Speed(BitsPerSecond)));
    showText(*lblBytesReceived, monitor::counterText(m_Test1->BytesRecieved()));
    showText(*lblBytesSends, monitor::counterText(m_Test1->BytesSends()));
    showText(*lblStatus, shown(m_Test1->OperationStatus()));
    showText(*lblErrRCV, monitor::counterText(m_Test1->ErrorPacketsRcv()));
    showText(*lblErrSND, monitor::counterText(m_Test1->ErrorPacketsSnd()));
    showText(*lblUnkProtocols, monitor::counterText(m_Test1->UnknowProtocolsRvc()));
}

QString frmMain::runningTotalText() const
{
    return m_RunningTotalIsNumber ? forms::NumText(m_RunningTotal) : m_RunningTotalText;
}

void frmMain::Timer1_Timer()
{
    if (state() != State::Loaded)
        return;
    modINI::SaveAdaptorSetting(static_cast<std::int16_t>(m_AdaptorNumber), QStringLiteral("TotalRecieved"),
                               runningTotalText());
}
