// The sampling loop of a monitor window: the 500 ms tick that turns counter readings into
// rates and totals, and the save timer.

#include "meters/digital.h"
#include "meters/speedometer.h"
#include "monitor/counters.h"
#include "monitor/frm_main.h"
#include "platform/numbers.h"
#include "settings/ini.h"
#include "stats/ip_statistics.h"
#include "tray/shell_state.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace monitor {

QString counterText(std::int32_t value)
{
    return forms::NumText(static_cast<std::int64_t>(static_cast<std::uint32_t>(value)));
}

namespace {

constexpr std::int64_t LargestTotal = std::numeric_limits<std::int64_t>::max();

bool isGroupMark(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('\'') || c == QLatin1Char(' ');
}

// The total as a person may have typed it: digits grouped by "," "." "'" or a blank
// ("7,777,777,777", "7 777 777 777"), one decimal mark that differs from the grouping
// ("1.234.567,0"), an exponent ("7.777777777e9"). Worked out on the decimal digits, so a
// total of 19 digits stays exact; a fraction goes to the nearest whole byte, a half to
// the even one; above the range it stops at the top. Nothing when the text is no such
// number.
std::optional<std::int64_t> wholeBytesOf(QString text)
{
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    long long exponent = 0;
    const qsizetype e = std::max(text.lastIndexOf(QLatin1Char('e')), text.lastIndexOf(QLatin1Char('E')));
    if (e >= 0) {
        bool ok = false;
        const QString power = text.mid(e + 1);
        exponent = power.toLongLong(&ok);
        if (!ok || power.isEmpty() || power.front().isSpace() || std::llabs(exponent) > 100000)
            return std::nullopt;
        text.truncate(e);
    }
    // Runs of digits and the single marks between them.
    QStringList runs;
    QString marks;
    QString run;
    for (const QChar c : std::as_const(text)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            run.append(c);
        } else if (isGroupMark(c) && !run.isEmpty()) {
            runs.append(run);
            marks.append(c);
            run.clear();
        } else {
            return std::nullopt;
        }
    }
    if (run.isEmpty())
        return std::nullopt;
    runs.append(run);

    // Which mark, if any, is the decimal one: the last, when it is "." or "," and unlike
    // the others; a lone "." before three digits is taken as a decimal point, as the
    // number texts of the program write it.
    qsizetype groups = marks.size();
    if (!marks.isEmpty()) {
        const QChar last = marks.back();
        const bool othersAlike
            = std::all_of(marks.begin(), marks.end() - 1, [&](QChar c) { return c == marks.front(); });
        const bool canBeDecimal = last == QLatin1Char('.') || last == QLatin1Char(',');
        const bool allAlike = othersAlike && last == marks.front();
        if (allAlike && (marks.size() > 1 || (runs.back().size() == 3 && last != QLatin1Char('.'))))
            groups = marks.size();
        else if (canBeDecimal && (marks.size() == 1 || (othersAlike && last != marks.front())))
            groups = marks.size() - 1;
        else
            return std::nullopt;
    }
    if (groups > 0) {
        // "1234,567" is no grouping; leading zeros may pad the first group.
        const QString padding = runs.front().chopped(std::min<qsizetype>(3, runs.front().size()));
        if (padding.count(QLatin1Char('0')) != padding.size())
            return std::nullopt;
        for (qsizetype i = 1; i <= groups; ++i) {
            if (runs[i].size() != 3)
                return std::nullopt;
        }
    }
    QString digits;
    for (qsizetype i = 0; i <= groups; ++i)
        digits += runs[i];
    const QString fraction = groups < runs.size() - 1 ? runs.back() : QString();

    // Move the point by the exponent, on the digits themselves.
    QString all = digits + fraction;
    long long point = static_cast<long long>(digits.size()) + exponent;
    if (point < 0) {
        all.prepend(QString(static_cast<qsizetype>(-point), QLatin1Char('0')));
        point = 0;
    }
    if (point > static_cast<long long>(all.size()))
        all.append(QString(static_cast<qsizetype>(point - all.size()), QLatin1Char('0')));
    QString whole = all.left(static_cast<qsizetype>(point));
    const QString rest = all.mid(static_cast<qsizetype>(point));
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    constexpr qsizetype LargestDigits = 19;
    bool ok = whole.size() <= LargestDigits;
    std::uint64_t value = ok ? whole.toULongLong(&ok) : 0;
    if (!ok || value > static_cast<std::uint64_t>(LargestTotal))
        return LargestTotal;
    // Half-even on what lies behind the point.
    if (!rest.isEmpty() && rest.front() >= QLatin1Char('5')) {
        const bool exactHalf = rest.front() == QLatin1Char('5')
            && std::all_of(rest.begin() + 1, rest.end(), [](QChar c) { return c == QLatin1Char('0'); });
        if (!exactHalf || value % 2 == 1)
            ++value;
    }
    return static_cast<std::int64_t>(std::min(value, static_cast<std::uint64_t>(LargestTotal)));
}

} // namespace

std::optional<std::int64_t> parseTotal(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Whole bytes exactly, beyond the 15 digits a double keeps.
    bool whole = false;
    const qlonglong bytes = trimmed.toLongLong(&whole);
    if (whole)
        return bytes >= 0 ? std::optional<std::int64_t>(bytes) : std::nullopt;
    if (const std::optional<std::int64_t> typed = wholeBytesOf(trimmed))
        return typed;
    double value = 0;
    try {
        value = forms::CDbl(text);
    } catch (const forms::TypeMismatch&) {
        return std::nullopt;
    } catch (const forms::Overflow&) {
        return std::nullopt;
    }
    value = forms::RoundHalfEven(value);
    // 2^63 itself is the first double outside the range.
    constexpr double Limit = 9223372036854775808.0;
    if (std::isnan(value) || value < 0)
        return std::nullopt;
    return value >= Limit ? LargestTotal : static_cast<std::int64_t>(value);
}

QString megabytesText(std::int64_t bytes)
{
    constexpr double BytesPerMB = 1000000;
    return forms::NumText(static_cast<double>(bytes) / BytesPerMB) + QStringLiteral("MB");
}

} // namespace monitor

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

void frmMain::sampleTick()
{
    const QPointer<frmMain> self(this);
    const auto gone = [&self] { return !self || self->state() != State::Loaded; };

    const auto adaptorsBefore = static_cast<std::int16_t>(m_Test1->Found_Adaptors());
    const std::int32_t receivedBefore = m_Test1->BytesRecieved();
    const std::int32_t sentBefore = m_Test1->BytesSends();

    m_Test1->setChoose_Adaptor(m_AdaptorNumber);
    if (gone())
        return; // AdaptorError closed the window
    m_Test1->Update_Adaptors_Stat();
    // Our adapter went with this refresh: the zeros its record now reads are no counter
    // readings, and counting them would add up to 4 GB of traffic that never was. The
    // next tick's choice of adapter reports the loss.
    if (m_Test1->Found_Adaptors() < m_AdaptorNumber)
        return;
    // An address that came or went on an interface sorting before ours gives our number to
    // another interface: its counters are no reading of ours. Build the set afresh.
    if (m_Test1->InterfaceIndex() != m_InterfaceAtLoad) {
        forms::DoEvents();
        if (gone())
            return;
        frmMenuLink::ReloadMe();
        return;
    }

    showText(*lblMaxDownLoadScale, forms::NumText(ctlDownloader->MaxValue()));
    showText(*lblMaxUP, forms::NumText(ctlUploader->MaxValue()));

    const std::int32_t received = m_Test1->BytesRecieved();
    const std::int32_t sent = m_Test1->BytesSends();
    if (received == receivedBefore && sent == sentBefore) {
        if (adaptorsBefore > m_AdaptorsAtLoad) {
            forms::DoEvents();
            if (gone())
                return; // another window's reload got there first
            frmMenuLink::ReloadMe();
            return;
        }
        if (m_MetersZeroed)
            return;
        m_MetersZeroed = true;
        ctlDownloader->setNumericSpeed(QStringLiteral("0"));
        ctlDownloader->setActiveSpeed_line(0);
        ctlUploader->setActiveSpeed_line(0);
        ctlUploader->setNumericSpeed(QStringLiteral("0"));
        ctlDigUPL->setCurrentValue(0);
        ctlDigDNL->setCurrentValue(0);
        ctlDigUPL->setTxtSpeed(QStringLiteral("0"));
        ctlDigDNL->setTxtSpeed(QStringLiteral("0"));
        return;
    }

    m_MetersZeroed = false;
    ++m_SampleTick;

    // An adapter went away: the window set is built afresh, as when one comes.
    if (adaptorsBefore < m_AdaptorsAtLoad) {
        forms::DoEvents();
        if (gone())
            return;
        frmMenuLink::ReloadMe();
        return;
    }

    // Download
    m_DeltaRecieved = monitor::counterDelta(received, m_LastBytesRecieved);
    const double rateDown = monitor::rateOf(m_DeltaRecieved);
    const double shownDown = forms::RoundHalfEven(rateDown, 1);
    ctlDownloader->setNumericSpeed(forms::NumText(shownDown));
    // The LED bar follows the needle as it stood before this tick.
    ctlDigDNL->setCurrentValue(forms::RoundHalfEven(ctlDownloader->ActiveSpeed_line()));
    ctlDigDNL->setTxtSpeed(ctlDownloader->NumericSpeed());
    if (m_SampleTick == FirstOfPair)
        m_FirstRateDown = shownDown;
    if (m_SampleTick == SecondOfPair)
        ctlDownloader->setActiveSpeed_line((m_FirstRateDown + rateDown) / 2);
    m_LastBytesRecieved = received;

    // Upload
    m_DeltaSends = monitor::counterDelta(sent, m_LastBytesSends);
    const double rateUp = monitor::rateOf(m_DeltaSends);
    const double shownUp = forms::RoundHalfEven(rateUp, 1);
    ctlUploader->setNumericSpeed(forms::NumText(shownUp));
    ctlDigUPL->setCurrentValue(forms::RoundHalfEven(ctlUploader->ActiveSpeed_line()));
    ctlDigUPL->setTxtSpeed(ctlUploader->NumericSpeed());
    if (m_SampleTick == FirstOfPair)
        m_FirstRateUp = shownUp;
    if (m_SampleTick == SecondOfPair) {
        ctlUploader->setActiveSpeed_line((m_FirstRateUp + rateUp) / 2);
        m_SampleTick = 0;
    }
    m_LastBytesSends = sent;

    fillDetailLabels();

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

    showText(*Label19, forms::TimeText());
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
