// SPDX-License-Identifier: GPL-3.0-or-later
// The sampling loop of a monitor window: the 500 ms tick that turns counter readings into
// rates and totals, and the save timer.

#include "meters/digital.h"
#include "meters/speedometer.h"
#include "monitor/counters.h"
#include "monitor/frm_main.h"
#include "monitor/sampler.h"
#include "platform/log.h"
#include "platform/network_source.h"
#include "platform/numbers.h"
#include "settings/ini.h"
#include "stats/ip_statistics.h"
#include "windowset/window_set.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t FirstOfPair = 1;
constexpr std::uint8_t SecondOfPair = 2;
constexpr std::int32_t BitsPerSecond = 1;
// A tick that comes this soon after the reading it would be compared with (timers that
// fire together, a clock that did not move) tells no rate worth showing: its bytes wait
// for the next tick, which counts them over the longer time.
constexpr std::chrono::nanoseconds MinInterval = 100ms;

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
    const std::chrono::nanoseconds at = m_clock.now();
    m_Test1->Update_Adaptors_Stat();
    // A window of an earlier set may have counted this interface up to a moment ago: go on
    // from its reading. Without one, this refresh is where counting starts, if it is a
    // reading of our interface at all (an address that came or went on an interface sorting
    // before ours since the load would make it another's).
    if (m_InterfaceAtLoad != 0 && m_Test1->InterfaceIndex() == m_InterfaceAtLoad
        && !m_shared.LastReadings.contains(m_InterfaceAtLoad))
        rememberReading(m_InterfaceAtLoad, m_Test1->BytesRecieved64(), m_Test1->BytesSends64(), at);
    if (!m_ticks)
        m_ticks = connect(&m_sampler, &Sampler::Tick, this, &frmMain::tmrCount_Timer);
    Timer1->setEnabled(true);
    ctlDownloader->setMaxValue(m_MaxDownload);
    ctlDownloader->setSpeedometerCaption(QStringLiteral("Download"));
    ctlUploader->setMaxValue(m_MaxUpload);
    ctlUploader->setSpeedometerCaption(QStringLiteral("Upload"));
    ctlDigUPL->setMaxVal(ctlUploader->MaxValue());
    ctlDigDNL->setMaxVal(ctlDownloader->MaxValue());
}

void frmMain::rememberReading(DWORD interfaceIndex, std::uint64_t received, std::uint64_t sent,
                              std::chrono::nanoseconds at)
{
    auto& readings = m_shared.LastReadings;
    readings[interfaceIndex] = {received, sent, at};
    while (readings.size() > WindowSet::MaxReadings) {
        const auto oldest = std::min_element(readings.begin(), readings.end(),
                                             [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
        readings.erase(oldest);
    }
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
        if (self && state() == State::Loaded) {
            qCWarning(lcMonitor,
                      "the window of adapter %d (%s) closed: its update failed (%s); the other windows go on, and "
                      "it opens again when the set of adapters changes or at the next start",
                      m_AdaptorNumber, qUtf8Printable(Caption().trimmed().section(QLatin1Char(' '), 0, 0)),
                      qUtf8Printable(platform::currentFailure()));
            Unload();
        }
    }
}

// What one tick reads: the adapter count and both counters from before the refresh,
// and the counters of this refresh with the interface they are of and when they were read.
struct frmMain::Sample
{
    std::int16_t adaptorsBefore = 0;
    std::uint64_t receivedBefore = 0;
    std::uint64_t sentBefore = 0;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    DWORD interfaceIndex = 0;
    std::chrono::nanoseconds at{};

    // No byte moved either way since the last refresh.
    bool idle() const { return received == receivedBefore && sent == sentBefore; }
};

// One direction of the pair: download is bytes received, upload bytes sent.
struct frmMain::Direction
{
    ctlSpeedometer& needle;
    ctlDigital& bar;
    QString& barText;
    std::uint64_t& last;
    std::uint64_t& delta;
    double& firstRate;
};

void frmMain::sampleTick()
{
    Sample sample;
    if (!readSample(sample))
        return;

    m_values.MaxDownLoadScale = forms::NumText(ctlDownloader->MaxValue());
    m_values.MaxUP = forms::NumText(ctlUploader->MaxValue());
    // Every tick shows the full scales; the rest of the panel is drawn with the traffic.
    if (detailsShown()) {
        showText(*lblMaxDownLoadScale, m_values.MaxDownLoadScale);
        showText(*lblMaxUP, m_values.MaxUP);
    }

    // Only a reading of the interface this window was loaded for is ever counted or
    // counted from; a record of another interface, or of none, counts nothing.
    const bool ours = m_InterfaceAtLoad != 0 && sample.interfaceIndex == m_InterfaceAtLoad;
    const auto lastOf = [this] {
        const auto found = m_shared.LastReadings.find(m_InterfaceAtLoad);
        return found != m_shared.LastReadings.end() ? &found->second : nullptr;
    };
    const WindowSet::CounterReading* before = ours ? lastOf() : nullptr;
    const bool measured = !sample.idle() && before != nullptr && sample.at - before->at >= MinInterval;
    if (measured) {
        m_MetersZeroed = false;
        ++m_SampleTick;
    }

    // A changed adapter set is noticed on an idle tick when an adapter came, on a tick
    // with traffic when one went, and on any tick when an address that came or went on an
    // interface sorting before ours gave our number to another interface (its counters
    // are no reading of ours).
    const bool setChanged = sample.interfaceIndex != m_InterfaceAtLoad
        || (sample.idle() ? sample.adaptorsBefore > m_AdaptorsAtLoad : sample.adaptorsBefore < m_AdaptorsAtLoad);
    if (rebuildSetIf(setChanged) != SetCheck::Continue)
        return;
    // Looked up again: other windows' ticks may have run in the yield above.
    WindowSet::CounterReading* last = ours ? lastOf() : nullptr;

    if (sample.idle()) {
        // Nothing moved since that reading: the next bytes are measured from now.
        if (last != nullptr && last->received == sample.received && last->sent == sample.sent)
            last->at = sample.at;
        if (!m_MetersZeroed)
            zeroMeters();
        return;
    }
    if (!ours)
        return;
    if (last == nullptr) {
        // The first reading of our interface: counting starts here.
        rememberReading(m_InterfaceAtLoad, sample.received, sample.sent, sample.at);
        return;
    }
    if (!measured)
        return;

    const std::chrono::nanoseconds elapsed = sample.at - last->at;
    applyDirection(
        {*ctlDownloader, *ctlDigDNL, m_values.DownloadSpeed, last->received, m_DeltaRecieved, m_FirstRateDown},
        sample.received, elapsed);
    applyDirection({*ctlUploader, *ctlDigUPL, m_values.UploadSpeed, last->sent, m_DeltaSends, m_FirstRateUp},
                   sample.sent, elapsed);
    drawBarTexts();
    last->at = sample.at;
    // The pair is complete: the next tick with traffic starts a new one.
    if (m_SampleTick == SecondOfPair)
        m_SampleTick = 0;

    fillDetailLabels();
    countTraffic();
    // The clock is read at every such tick, which costs next to nothing; its local time,
    // with the zone looked up again, only where the label shows it.
    m_LastTrafficAt = std::chrono::system_clock::now();
    if (detailsShown()) {
        drawDetails();
        showTrafficTime();
    }
}

bool frmMain::readSample(Sample& sample)
{
    const QPointer<frmMain> self(this);
    sample.adaptorsBefore = static_cast<std::int16_t>(m_Test1->Found_Adaptors());
    sample.receivedBefore = m_Test1->BytesRecieved64();
    sample.sentBefore = m_Test1->BytesSends64();

    m_Test1->setChoose_Adaptor(m_AdaptorNumber);
    if (!self || state() != State::Loaded)
        return false; // AdaptorError closed the window
    // Just before the refresh: its first call reads the counters.
    sample.at = m_clock.now();
    m_Test1->Update_Adaptors_Stat();
    // Our adapter went with this refresh: the zeros its record now reads are no counter
    // readings. The next tick's choice of adapter reports the loss.
    if (m_Test1->Found_Adaptors() < m_AdaptorNumber)
        return false;
    sample.received = m_Test1->BytesRecieved64();
    sample.sent = m_Test1->BytesSends64();
    sample.interfaceIndex = m_Test1->InterfaceIndex();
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
    m_values.UploadSpeed = m_values.DownloadSpeed = QStringLiteral("0");
    drawBarTexts();
}

void frmMain::applyDirection(const Direction& d, std::uint64_t reading, std::chrono::nanoseconds elapsed)
{
    d.delta = monitor::counterDelta(reading, d.last);
    const double rate = monitor::rateOf(d.delta, elapsed);
    const double shown = forms::RoundHalfEven(rate, 1);
    d.needle.setNumericSpeed(forms::NumText(shown));
    // The LED bar follows the needle as it stood before this tick.
    d.bar.setCurrentValue(forms::RoundHalfEven(d.needle.ActiveSpeed_line()));
    d.barText = d.needle.NumericSpeed();
    if (m_SampleTick == FirstOfPair)
        d.firstRate = shown;
    if (m_SampleTick == SecondOfPair)
        d.needle.setActiveSpeed_line((d.firstRate + rate) / 2);
    d.last = reading;
}

void frmMain::takeLastReading()
{
    // Before the start of monitoring there is nothing to count from; an interface never
    // read has no reading to count from either.
    if (!m_loadFinished || m_InterfaceAtLoad == 0)
        return;
    const auto found = m_shared.LastReadings.find(m_InterfaceAtLoad);
    if (found == m_shared.LastReadings.end())
        return;
    const std::chrono::nanoseconds at = m_clock.now();
    // By the interface, not by the window's number: an address that went, or came on an
    // interface sorting before ours, changes the numbers but not our counters.
    WindowSet::CounterReading& last = found->second;
    if (const std::optional<OctetCounters> now = m_source.octetsNow(m_InterfaceAtLoad)) {
        m_DeltaRecieved = monitor::counterDelta(now->in, last.received);
        m_DeltaSends = monitor::counterDelta(now->out, last.sent);
        last = {now->in, now->out, at};
    } else if (const std::optional<OctetCounters> gone = m_source.octetsAtRemoval(m_InterfaceAtLoad)) {
        // The kernel's last word on an interface that went. A direction that reads less
        // than we had is one it counted on the far end (a veth pair's received bytes live
        // on its peer, which went first): nothing more is known of it.
        const auto since
            = [](std::uint64_t reading, std::uint64_t before) { return reading > before ? reading - before : 0; };
        m_DeltaRecieved = since(gone->in, last.received);
        m_DeltaSends = since(gone->out, last.sent);
        last = {std::max(gone->in, last.received), std::max(gone->out, last.sent), at};
    } else {
        return;
    }
    // Nothing moved: a total loaded as text stays the text it was. Only the numbers: the
    // window is about to go, and once the display has broken the toolkit's fonts, which a
    // label's new text would be measured in, may be gone already.
    if (m_DeltaRecieved != 0 || m_DeltaSends != 0)
        addToTotals();
}

void frmMain::countTraffic()
{
    addToTotals();
    m_values.CurBytesUsed = forms::NumText(m_CurrentBytesUsed);
    showText(*Label17, monitor::megabytesText(m_RunningTotal));
}

void frmMain::addToTotals()
{
    const std::int64_t moved = monitor::saturatingAdd(
        static_cast<std::int64_t>(std::min<std::uint64_t>(m_DeltaRecieved, std::numeric_limits<std::int64_t>::max())),
        m_DeltaSends);
    m_CurrentBytesUsed = monitor::saturatingAdd(m_CurrentBytesUsed, static_cast<std::uint64_t>(moved));
    if (!m_RunningTotalIsNumber) {
        // A total that was never a number starts again from nothing.
        m_RunningTotal = monitor::parseTotal(m_RunningTotalText).value_or(0);
        m_RunningTotalIsNumber = true;
    }
    // A hand-edited total near the top of the range stops there instead of wrapping.
    m_RunningTotal = monitor::saturatingAdd(m_RunningTotal, static_cast<std::uint64_t>(moved));
}

void frmMain::fillDetailLabels()
{
    // A record that was never filled holds NULs, which show as nothing.
    const auto shown = [](QString text) { return text.remove(QChar(0)); };
    m_values.AdaptorType = shown(m_Test1->Interface_Type());
    m_values.SpeedConnection = forms::NumText(m_Test1->Connection_Speed(BitsPerSecond));
    m_values.BytesReceived = monitor::counterText(m_Test1->BytesRecieved());
    m_values.BytesSends = monitor::counterText(m_Test1->BytesSends());
    m_values.Status = shown(m_Test1->OperationStatus());
    m_values.ErrRCV = monitor::counterText(m_Test1->ErrorPacketsRcv());
    m_values.ErrSND = monitor::counterText(m_Test1->ErrorPacketsSnd());
    m_values.UnkProtocols = monitor::counterText(m_Test1->UnknowProtocolsRvc());
}

bool frmMain::detailsShown() const
{
    return fraInfo && forms::Visible(*fraInfo);
}

void frmMain::drawDetails()
{
    const std::pair<forms::Label * frmMain::*, const QString PanelValues::*> fields[] = {
        {&frmMain::lblAdaptorType, &PanelValues::AdaptorType},
        {&frmMain::lblSpeedConnection, &PanelValues::SpeedConnection},
        {&frmMain::lblBytesReceived, &PanelValues::BytesReceived},
        {&frmMain::lblBytesSends, &PanelValues::BytesSends},
        {&frmMain::lblStatus, &PanelValues::Status},
        {&frmMain::lblErrRCV, &PanelValues::ErrRCV},
        {&frmMain::lblErrSND, &PanelValues::ErrSND},
        {&frmMain::lblUnkProtocols, &PanelValues::UnkProtocols},
        {&frmMain::lblMaxUP, &PanelValues::MaxUP},
        {&frmMain::lblMaxDownLoadScale, &PanelValues::MaxDownLoadScale},
        {&frmMain::Label16, &PanelValues::CurBytesUsed},
    };
    for (const auto& [label, value] : fields)
        showText(*(this->*label), m_values.*value);
}

void frmMain::showTrafficTime()
{
    if (m_LastTrafficAt && Label19)
        showText(*Label19, forms::TimeText(*m_LastTrafficAt));
}

void frmMain::drawBarTexts()
{
    // On speedometers the LEDs themselves are still set: they change only when their
    // colour does, and a full scale they cannot show must fail the tick as before.
    if (!forms::Visible(*ctlDigDNL))
        return;
    ctlDigUPL->setTxtSpeed(m_values.UploadSpeed);
    ctlDigDNL->setTxtSpeed(m_values.DownloadSpeed);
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
