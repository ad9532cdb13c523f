// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/frm_main.h"

#include "meters/digital.h"
#include "meters/speedometer.h"
#include "monitor/counters.h"
#include "monitor/layout.h"
#include "monitor/sampler.h"
#include "platform/log.h"
#include "platform/menus.h"
#include "platform/msgbox.h"
#include "platform/numbers.h"
#include "platform/on_screen.h"
#include "platform/profile.h"
#include "platform/windows.h"
#include "settings/ini.h"
#include "stats/ip_statistics.h"
#include "windowset/window_set.h"

#include <QIcon>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <limits>

namespace {

using namespace monitor::layout;

// The window, in twips
constexpr int AnalogWidth = 3600;
constexpr int AnalogHeight = 2160;
constexpr int DigitalWidth = 3000;
constexpr int DigitalHeight = 1050;
// Both panels sit below the meters; the LED bars take this much less room.
constexpr int DigitalPanelShift = 1250;
constexpr int DetailOpenHeight = 4700;
constexpr int DetailClosedHeight = 2100;
constexpr int ScaleOpenHeight = 3450;
constexpr int ScaleClosedHeight = 2160;
constexpr int SeparatorY = 1800;
constexpr int SeparatorX1 = 1;
constexpr int SeparatorX2 = 2600;

// First-run values, taken for a key that is missing or does not convert.
constexpr int DefaultPosX = 500;
constexpr int DefaultPosYBase = 500;
constexpr int DefaultPosYStep = 200;
constexpr char DefaultSkin[] = "ANALOGE";
constexpr std::uint8_t DefaultShowWindow = 1;
constexpr std::int32_t DefaultMaxDownload = 15;
constexpr std::int32_t DefaultMaxUpload = 10;
constexpr char DefaultTotal[] = "0";

constexpr int SkinWidth = 10;
constexpr char AnalogMarker[] = "ANALOGE ";

// SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW
constexpr UINT TopmostFlags = 0x53;

constexpr std::int16_t DigitalValue = -1;
constexpr std::int16_t AnalogValue = 0;
constexpr std::int16_t AdaptorAboveCount = 1;

template <class Convert> auto converted(const QString& text, Convert convert) -> std::optional<decltype(convert(text))>
{
    try {
        return convert(text);
    } catch (const forms::TypeMismatch&) {
        return std::nullopt;
    } catch (const forms::Overflow&) {
        return std::nullopt;
    }
}

// A value someone wrote into the file that the window cannot use, told once; a missing
// one reads as "?" and is no news (the file's own trouble, if any, is told where it is read).
void tellUnusable(const QString& section, const char* key, const QString& text, const QString& consequence)
{
    if (text == QLatin1String(modINI::MissingValue)
        || !platform::firstTimeTold(
            QStringLiteral("value %1 %2 %3 %4").arg(modINI::SettingsFilePath(), section, QLatin1String(key), text)))
        return;
    qCWarning(lcSettings, "%s = %s in [%s] of %s is no value Kelparo can use; %s", key, qUtf8Printable(text),
              qUtf8Printable(section), qUtf8Printable(modINI::SettingsFilePath()), qUtf8Printable(consequence));
}

} // namespace

frmMain::frmMain(WindowSet& shared, Sampler& sampler, meters::Dial& dial, const platform::Clock& clock)
    : forms::Form(forms::FormBorder::SizableToolWindow)
    , m_shared(shared)
    , m_sampler(sampler)
    , m_source(sampler.source())
    , m_dial(dial)
    , m_clock(clock)
{
    setControlBox(false);
    // The layout fixes the size; a maximised window would cover the screen, on top.
    setResizable(false);
    // On top from the first show; activation renews it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setBackColor(forms::RGB(0, 0, 192));
    setCaption(QStringLiteral("IP address"));
    setWindowIcon(QIcon(forms::SharedPicture(QStringLiteral(":/kelparo.png"))));
    setFont(forms::defaultFont());
    buildControls();
}

frmMain::~frmMain() = default;

// ---------------------------------------------------------------------------------------
// Load and unload

void frmMain::Form_Load()
{
    // However the load ends: a window that failed it keeps the controls it always had.
    const auto barsAtLast = qScopeGuard([this] { buildLedBars(); });
    m_Test1 = new clsIPStatistics(m_source, this);
    connect(m_Test1, &clsIPStatistics::AdaptorError, this, &frmMain::Test1_AdaptorError);

    ++m_shared.ShownWindowCount;
    m_SampleTick = 0;
    m_MetersZeroed = false;
    // The window's number is the count of windows loaded into this set (frmMenu's reload).
    ++m_shared.LoadedWindowCount;
    m_AdaptorNumber = m_shared.LoadedWindowCount;

    LoadAdaptorSettings();

    m_Test1->setChoose_Adaptor(m_AdaptorNumber);
    if (!isLoaded())
        return; // AdaptorError closed the window
    m_Test1->Update_Adaptors_Stat();
    m_AdaptorsAtLoad = static_cast<std::int16_t>(m_Test1->Found_Adaptors());
    m_InterfaceAtLoad = m_Test1->InterfaceIndex();

    setCaption(m_Test1->Local_IP());
    setWidth(AnalogWidth);
    setHeight(AnalogHeight);
    setTop(m_WindowTop);
    setLeft(m_WindowLeft);

    ctlDownloader->setActiveSpeed_line(0);
    ctlUploader->setActiveSpeed_line(0);

    const bool digital = !m_SkinName.contains(QLatin1String(AnalogMarker));
    if (hasModeSlot(m_AdaptorNumber))
        modeFlag(m_AdaptorNumber) = digital;
    ShowAnalog_Digital(digital ? DigitalValue : AnalogValue);

    platform::keepOnScreen(*this); // at its size for the display mode
    platform::keepOnScreenFromNowOn(*this);
    setVisible(m_ShowWindowFlag == 1);
    if (m_Test1->Local_IP().trimmed().startsWith(QLatin1Char('0'))) {
        Hide();
        --m_shared.ShownWindowCount;
    }
    // Nothing is painted before the event loop runs again, so the controls made now are
    // there from the first paint on, and the window was mapped without waiting for them.
    // The panels come when one first opens; their texts wait for them.
    buildLedBars();
    fillDetailLabels();

    StartMonitoring();
    m_loadFinished = isLoaded();
}

void frmMain::LoadAdaptorSettings()
{
    const QString section = modINI::AdaptorSectionName(static_cast<std::int16_t>(m_AdaptorNumber));
    // Seven keys in a row: the file is read once for them.
    const ProfileReadBurst burst;
    const auto read = [&section](const char* key) {
        return modINI::GetIniValue(modINI::SettingsFilePath(), section, QString::fromLatin1(key),
                                   QString::fromLatin1(modINI::MissingValue));
    };
    const auto toInt16 = [](const QString& text) { return forms::CInt(text); };
    const auto toByte = [](const QString& text) { return forms::CByte(text); };
    const auto toLong = [](const QString& text) { return forms::CLng(text); };

    // The key's number, or the first-run value for one that is missing, no number of the
    // key's type, or not above `least`.
    const auto number = [&read, &section](const char* key, auto convert, auto fallback, double least) {
        const QString text = read(key);
        const auto value = converted(text, convert);
        if (value && static_cast<double>(*value) > least)
            return *value;
        tellUnusable(
            section, key, text,
            QStringLiteral("the window takes %1, and the file keeps its text").arg(static_cast<qlonglong>(fallback)));
        return fallback;
    };
    constexpr double AnyPlace = std::numeric_limits<double>::lowest();
    m_WindowLeft = number("posX", toInt16, static_cast<std::int16_t>(DefaultPosX), AnyPlace);
    // The first-run place of window n, kept within what a 16-bit place can hold.
    const std::int16_t defaultTop = forms::CInt(
        std::min(static_cast<double>(DefaultPosYBase) + DefaultPosYStep * double(m_AdaptorNumber), 32767.0));
    m_WindowTop = number("posY", toInt16, defaultTop, AnyPlace);

    QString skin = read("Skin");
    if (skin == QLatin1String(modINI::MissingValue))
        skin = QString::fromLatin1(DefaultSkin);
    m_SkinName = skin.left(SkinWidth).leftJustified(SkinWidth, QLatin1Char(' '));

    m_ShowWindowFlag = number("ShowWindow", toByte, DefaultShowWindow, AnyPlace);
    // The meters need a full scale above 0.
    m_MaxDownload = number("MaxDownloadSpeed", toLong, DefaultMaxDownload, 0);
    m_MaxUpload = number("MaxUploadSpeed", toLong, DefaultMaxUpload, 0);

    m_RunningTotalText = read("TotalRecieved");
    if (!monitor::parseTotal(m_RunningTotalText)) {
        tellUnusable(section, "TotalRecieved", m_RunningTotalText,
                     QStringLiteral("the window counts from 0, and its first save overwrites it"));
        m_RunningTotalText = QString::fromLatin1(DefaultTotal);
    }
    m_RunningTotalIsNumber = false;
}

void frmMain::Form_Unload()
{
    stopTimers();
    releaseStatistics();
    // A window closed before its load finished has not shown what it would save.
    if (!m_loadFinished)
        return;

    const auto n = static_cast<std::int16_t>(m_AdaptorNumber);
    // Saved here too, or the traffic since the last save timer would be lost; and counted
    // up to now first, or that since the last tick would be.
    takeLastReading();
    modINI::SaveAdaptorSetting(n, QStringLiteral("TotalRecieved"), runningTotalText());
    // A minimised window is shown, only not at the moment: it comes back at the next start.
    modINI::SaveAdaptorSetting(n, QStringLiteral("ShowWindow"),
                               isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
    const bool digital = hasModeSlot(m_AdaptorNumber) ? modeFlag(m_AdaptorNumber) : m_IsDigital == DigitalValue;
    modINI::SaveAdaptorSetting(n, QStringLiteral("Skin"),
                               digital ? QStringLiteral("DIGITAL") : QStringLiteral("ANALOGE"));
}

void frmMain::stopTimers()
{
    disconnect(m_ticks);
    Timer1->setEnabled(false);
}

void frmMain::releaseStatistics()
{
    if (!m_Test1)
        return;
    // It may be the one raising AdaptorError right now: let it return first.
    m_Test1->disconnect(this);
    m_Test1->deleteLater();
    m_Test1 = nullptr;
}

bool frmMain::hasModeSlot(std::int32_t n)
{
    return n >= 0 && n <= WindowSet::MaxMenuWindows;
}

bool& frmMain::modeFlag(std::int32_t n)
{
    if (!hasModeSlot(n))
        throw std::out_of_range("Window number beyond the tray menu's tables");
    return m_shared.DigitalModeFlags[static_cast<std::size_t>(n)];
}

QString& frmMain::modeText(std::int32_t n)
{
    if (!hasModeSlot(n))
        throw std::out_of_range("Window number beyond the tray menu's tables");
    return m_shared.ModeMenuTexts[static_cast<std::size_t>(n)];
}

// ---------------------------------------------------------------------------------------
// The tray menu's operations

void frmMain::ShowThisWindow()
{
    // A minimised window counts as hidden: the entry brings it back.
    if (Visible())
        Hide();
    else
        Show();
}

void frmMain::ShowAnalog_Digital(std::int16_t value)
{
    m_IsDigital = value;
    if (value == DigitalValue) {
        buildLedBars();
        forms::setVisible(*ctlDownloader, false);
        forms::setVisible(*ctlUploader, false);
        forms::Move(*ctlDigUPL, LedLeft, LedUploadTop);
        forms::Move(*ctlDigDNL, LedLeft, LedDownloadTop);
        forms::setVisible(*ctlDigUPL, true);
        forms::setVisible(*ctlDigDNL, true);
        setHeight(DigitalHeight);
        setWidth(DigitalWidth);
        forms::setLeft(*Label8, LedLabelLeft);
        forms::setLeft(*Label9, LedLabelLeft);
        forms::setVisible(*Label8, true);
        forms::setVisible(*Label9, true);
        drawBarTexts();
        if (hasModeSlot(m_AdaptorNumber))
            modeText(m_AdaptorNumber) = QString::fromLatin1(WindowSet::ShowAnalogText)
                                            .leftJustified(WindowSet::ModeTextLength, QLatin1Char(' '));
    } else {
        setHeight(AnalogHeight);
        setWidth(AnalogWidth);
        forms::setVisible(*ctlDownloader, true);
        forms::setVisible(*ctlUploader, true);
        if (ctlDigUPL) {
            forms::setVisible(*ctlDigUPL, false);
            forms::setVisible(*ctlDigDNL, false);
        }
        forms::setVisible(*Label8, false);
        forms::setVisible(*Label9, false);
        if (hasModeSlot(m_AdaptorNumber))
            modeText(m_AdaptorNumber) = QString::fromLatin1(WindowSet::ShowDigitalText)
                                            .leftJustified(WindowSet::ModeTextLength, QLatin1Char(' '));
    }
    // A mode closes the panels.
    for (forms::Frame* panel : {fraInfo, FraScale}) {
        if (panel)
            forms::setVisible(*panel, false);
    }
}

int frmMain::panelShift() const
{
    return m_IsDigital == DigitalValue ? DigitalPanelShift : 0;
}

void frmMain::View_more_Click()
{
    buildDetailPanel();
    const int o = panelShift();
    if (FraScale)
        forms::setVisible(*FraScale, false);
    if (!forms::Visible(*fraInfo)) {
        drawDetails();
        showTrafficTime();
        forms::setVisible(*fraInfo, true);
        forms::setTop(*fraInfo, PanelTop - o);
        setHeight(DetailOpenHeight - o);
        Line1->setEnds(SeparatorX1, static_cast<float>(SeparatorY - o), SeparatorX2,
                       static_cast<float>(SeparatorY - o));
        forms::setVisible(*Line1, true);
        Line1->raise();
    } else {
        forms::setVisible(*fraInfo, false);
        forms::setTop(*fraInfo, PanelTop - o);
        setHeight(DetailClosedHeight - o);
        forms::setVisible(*Line1, false);
    }
}

void frmMain::ScaleSettings_Click()
{
    buildScalePanel();
    const int o = panelShift();
    if (fraInfo)
        forms::setVisible(*fraInfo, false);
    if (!forms::Visible(*FraScale)) {
        ensureScaleBoxes();
        forms::setVisible(*FraScale, true);
        forms::setTop(*FraScale, PanelTop - o);
        setHeight(ScaleOpenHeight - o);
        txtDownl_KBps->setText(forms::NumText(ctlDownloader->MaxValue()));
        txtUpload_KBps->setText(forms::NumText(ctlUploader->MaxValue()));
        ctlDigUPL->setMaxVal(ctlUploader->MaxValue());
        ctlDigDNL->setMaxVal(ctlDownloader->MaxValue());
    } else {
        forms::setVisible(*FraScale, false);
        forms::setTop(*FraScale, PanelTop - o);
        setHeight(ScaleClosedHeight - o);
    }
}

// ---------------------------------------------------------------------------------------
// The window's own controls

void frmMain::cmdScaleAccept_Click()
{
    ensureScaleBoxes();
    // Rounded as the speedometer rounds what it is given.
    const double download = forms::RoundHalfEven(forms::Val(txtDownl_KBps->Text()));
    const double upload = forms::RoundHalfEven(forms::Val(txtUpload_KBps->Text()));
    const auto acceptable = [](double v) { return v >= 1 && v <= std::numeric_limits<std::int32_t>::max(); };
    if (!acceptable(download) || !acceptable(upload)) {
        forms::MsgBox(QString::fromLatin1(BadScaleMessage), forms::MsgIcon::Critical);
        return;
    }

    ctlDownloader->setMaxValue(static_cast<std::int32_t>(download));
    ctlUploader->setMaxValue(static_cast<std::int32_t>(upload));
    ctlDigUPL->setMaxVal(ctlUploader->MaxValue());
    ctlDigDNL->setMaxVal(ctlDownloader->MaxValue());
    m_MaxUpload = static_cast<std::int32_t>(upload);
    m_MaxDownload = static_cast<std::int32_t>(download);

    const auto n = static_cast<std::int16_t>(m_AdaptorNumber);
    modINI::SaveAdaptorSetting(n, QStringLiteral("MaxDownloadSpeed"), forms::NumText(m_MaxDownload));
    modINI::SaveAdaptorSetting(n, QStringLiteral("MaxUploadSpeed"), forms::NumText(m_MaxUpload));
    // This window's own panel, whichever window the set holds under its number.
    ScaleSettings_Click();
}

void frmMain::txtDownl_KBps_LostFocus()
{
    txtUpload_KBps->SetFocus();
}

void frmMain::Command1_Click()
{
    setVisible(!Visible());

    using S = WindowSet;
    const HMENU menu = m_shared.TrayMenuHandle;
    const auto modify = [this, menu](UINT k, UINT flags, const char* text) {
        const UINT id = S::groupCommand(m_AdaptorNumber, k);
        ModifyMenuA(menu, id, flags, id, text);
    };
    modify(S::CaptionEntry, m_shared.MenuCheckFlags[1], S::ClickToViewText);
    modify(S::ScaleEntry, MF_GRAYED, S::ChangeScaleText);
    modify(S::DetailsEntry, MF_GRAYED, S::ViewMoreText);
    modify(S::ModeEntry, MF_GRAYED, S::ModeText);
}

void frmMain::Form_Activate()
{
    SetWindowPos(platform::hwndOf(this), HWND_TOPMOST, 0, 0, 0, 0, TopmostFlags);
}

void frmMain::Test1_AdaptorError(std::int16_t ErrorDiscription)
{
    if (ErrorDiscription != AdaptorAboveCount)
        return;
    // The window's part of the reload protocol (frmMenu::ReloadMe): its number is given
    // back before the set is counted afresh.
    stopTimers();
    --m_shared.LoadedWindowCount;
    const QPointer<frmMain> self(this);
    forms::DoEvents();
    // Another window's reload may have replaced this one during the yield; the set is
    // then new already. A window still in its load goes as a loaded one does: left
    // standing, it would run on blank and give its number back a second time.
    if (!self || !isLoaded())
        return;
    Unload();
    forms::DoEvents();
    // Unloaded, but not deleted before the event loop runs again: the signal still leaves.
    if (self)
        Q_EMIT reloadRequested();
}
