#include "monitor/frm_main.h"

#include "meters/digital.h"
#include "meters/speedometer.h"
#include "monitor/counters.h"
#include "platform/menus.h"
#include "platform/msgbox.h"
#include "platform/numbers.h"
#include "platform/windows.h"
#include "settings/ini.h"
#include "stats/ip_statistics.h"
#include "tray/shell_state.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMouseEvent>

#include <limits>

namespace {

// The window, in twips
constexpr int AnalogWidth = 3600;
constexpr int AnalogHeight = 2160;
constexpr int DigitalWidth = 3000;
constexpr int DigitalHeight = 1050;
// Both panels sit below the meters; the LED bars take this much less room.
constexpr int PanelTop = 1860;
constexpr int DigitalPanelShift = 1250;
constexpr int DetailOpenHeight = 4700;
constexpr int DetailClosedHeight = 2100;
constexpr int ScaleOpenHeight = 3450;
constexpr int ScaleClosedHeight = 2160;
constexpr int SeparatorY = 1800;
constexpr int SeparatorX1 = 1;
constexpr int SeparatorX2 = 2600;
constexpr int PanelLeft = 30;
constexpr int LedLeft = 5;
constexpr int LedUploadTop = 200;
constexpr int LedDownloadTop = 450;
constexpr int LedLabelLeft = 2200;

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
constexpr int ModeTextWidth = 20;

// The tray menu's group of window n: 3000 + 100 n + k
constexpr UINT MenuGroupBase = 3000;
constexpr UINT MenuGroupStep = 100;

// SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW
constexpr UINT TopmostFlags = 0x53;

constexpr std::int16_t DigitalValue = -1;
constexpr std::int16_t AnalogValue = 0;
constexpr std::int16_t AdaptorAboveCount = 1;

QColor white()
{
    return forms::RGB(255, 255, 255);
}
QColor red()
{
    return forms::RGB(255, 0, 0);
}
// Red text on the detail panel's dark red cannot be read; this light red can.
QColor panelRed()
{
    return forms::RGB(255, 170, 170);
}
QColor green()
{
    return forms::RGB(0, 255, 0);
}
QColor orange()
{
    return forms::RGB(255, 128, 0);
}
QColor magenta()
{
    return forms::RGB(255, 0, 255);
}

forms::Label* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = new forms::Label(parent, caption);
    label->setObjectName(QString::fromLatin1(name));
    forms::setLeft(*label, left);
    forms::setTop(*label, top);
    return label;
}

// White and transparent, as the detail and scale panels' captions are.
forms::Label* captionLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = makeLabel(parent, name, caption, left, top);
    label->setTransparent(true);
    label->setForeColor(white());
    label->setAutoSize(true);
    return label;
}

forms::Label* valueLabel(QWidget* parent, const char* name, int left, int top, const QColor& color)
{
    auto* label = makeLabel(parent, name, QString(), left, top);
    label->setTransparent(true);
    label->setForeColor(color);
    label->setFont(forms::Font(QStringLiteral("MS Sans Serif"), 8.25, true));
    label->setAutoSize(true);
    return label;
}

// Bold, in the desktop's window colours.
forms::Label* windowColourLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = makeLabel(parent, name, caption, left, top);
    label->setBackColor(forms::systemColor(forms::SystemColor::Window));
    label->setForeColor(forms::systemColor(forms::SystemColor::WindowText));
    label->setFont(forms::Font(QStringLiteral("MS Sans Serif"), 8.25, true));
    label->setAutoSize(true);
    return label;
}

template <class Convert, class T> T convertedOr(const QString& text, Convert convert, T fallback)
{
    try {
        return convert(text);
    } catch (const forms::TypeMismatch&) {
        return fallback;
    } catch (const forms::Overflow&) {
        return fallback;
    }
}

} // namespace

frmMain::frmMain(NetworkSource& source, QWidget* parent)
    : forms::Form(forms::FormBorder::SizableToolWindow)
    , m_source(source)
{
    if (parent)
        setParent(parent, windowFlags());
    setControlBox(false);
    // On top from the first show; activation renews it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setBackColor(forms::RGB(0, 0, 192));
    setCaption(QStringLiteral("IP address"));
    setWindowIcon(QIcon(QStringLiteral(":/kelparo.png")));
    setFont(forms::defaultFont());
    buildControls();
}

frmMain::~frmMain() = default;

void frmMain::buildControls()
{
    // Top strip
    Command1 = new forms::CommandButton(this, QStringLiteral("close"));
    Command1->setObjectName(QStringLiteral("Command1"));
    forms::Move(*Command1, 0, 0, 500, 195);
    Command1->setFont(forms::Font(QStringLiteral("MS Sans Serif"), 8.25, true));
    Command1->setBackColor(forms::RGB(255, 192, 192));
    Command1->setToolTipText(QStringLiteral("close"));
    connect(Command1, &forms::CommandButton::Click, this, &frmMain::Command1_Click);

    Label18_0 = windowColourLabel(this, "Label18_0", QStringLiteral("Total ~BYte ~Used~"), 480, 0);
    Label17 = windowColourLabel(this, "Label17", QStringLiteral("0"), 2280, 0);

    // Meters
    ctlDownloader = new ctlSpeedometer(this);
    ctlDownloader->setObjectName(QStringLiteral("ctlDownloader"));
    forms::Move(*ctlDownloader, 0, 195, 1815, 1770);
    ctlUploader = new ctlSpeedometer(this);
    ctlUploader->setObjectName(QStringLiteral("ctlUploader"));
    forms::Move(*ctlUploader, 1800, 195, 1815, 1770);
    ctlDigUPL = new ctlDigital(this);
    ctlDigUPL->setObjectName(QStringLiteral("ctlDigUPL"));
    forms::Move(*ctlDigUPL, LedLeft, LedUploadTop, 2145, 315);
    ctlDigDNL = new ctlDigital(this);
    ctlDigDNL->setObjectName(QStringLiteral("ctlDigDNL"));
    forms::Move(*ctlDigDNL, LedLeft, LedDownloadTop, 2145, 315);

    const QFont ledLabelFont = forms::Font(QStringLiteral("MS Serif"), 8.25);
    Label9 = makeLabel(this, "Label9", QStringLiteral("Upl"), LedLabelLeft, 240);
    forms::setWidth(*Label9, 1635);
    forms::setHeight(*Label9, 315);
    Label8 = makeLabel(this, "Label8", QStringLiteral("Dnl"), LedLabelLeft, 480);
    forms::setWidth(*Label8, 1275);
    forms::setHeight(*Label8, 315);
    for (forms::Label* label : {Label9, Label8}) {
        label->setForeColor(red());
        label->setTransparent(true);
        label->setFont(ledLabelFont);
    }

    Line1 = new forms::Line(this, 0, 0, 0, 0);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setBorderColor(forms::systemColor(forms::SystemColor::WindowText));
    forms::setVisible(*Line1, false);

    // Detail panel
    fraInfo = new forms::Frame(this);
    fraInfo->setObjectName(QStringLiteral("fraInfo"));
    fraInfo->setBorder(false);
    fraInfo->setBackColor(forms::RGB(192, 0, 0));
    forms::Move(*fraInfo, PanelLeft, PanelTop, 3600, 2475);
    forms::setVisible(*fraInfo, false);

    captionLabel(fraInfo, "Label4", QStringLiteral("Type adaptor : "), 60, 120);
    lblAdaptorType = valueLabel(fraInfo, "lblAdaptorType", 1200, 120, green());
    Label19 = windowColourLabel(fraInfo, "Label19", QStringLiteral("Label19"), 2640, 120);
    Label19->setEnabledLook(false);

    captionLabel(fraInfo, "Label5", QStringLiteral("Speed Connection :"), 60, 360);
    lblSpeedConnection = valueLabel(fraInfo, "lblSpeedConnection", 1500, 360, panelRed());

    captionLabel(fraInfo, "Label7", QStringLiteral("Bytes Received:"), 60, 600);
    lblBytesReceived = makeLabel(fraInfo, "lblBytesReceived", QString(), 1320, 600);
    forms::setWidth(*lblBytesReceived, 1215);
    forms::setHeight(*lblBytesReceived, 255);
    captionLabel(fraInfo, "lblBytesSend", QStringLiteral("Bytes Send: "), 60, 840);
    lblBytesSends = makeLabel(fraInfo, "lblBytesSends", QString(), 1320, 840);
    forms::setWidth(*lblBytesSends, 1155);
    forms::setHeight(*lblBytesSends, 195);
    for (forms::Label* label : {lblBytesReceived, lblBytesSends}) {
        label->setTransparent(true);
        label->setForeColor(panelRed());
    }

    captionLabel(fraInfo, "Label13", QStringLiteral("Error Packets Rcv :"), 60, 1080);
    lblErrRCV = valueLabel(fraInfo, "lblErrRCV", 1500, 1080, orange());
    captionLabel(fraInfo, "Label14", QStringLiteral("Error Packets Snd:"), 60, 1320);
    lblErrSND = valueLabel(fraInfo, "lblErrSND", 1440, 1320, orange());

    forms::Label* curUsed = captionLabel(fraInfo, "Label18_1", QStringLiteral("Cur ~BYte ~Used~"), 60, 1560);
    curUsed->setForeColor(forms::systemColor(forms::SystemColor::CaptionText));
    Label16 = windowColourLabel(fraInfo, "Label16", QStringLiteral("0"), 1680, 1560);

    captionLabel(fraInfo, "Label15", QStringLiteral("Unknow protocols Rcv:"), 60, 1800);
    lblUnkProtocols = valueLabel(fraInfo, "lblUnkProtocols", 1800, 1800, magenta());

    const QFont scaleFont = forms::Font(QStringLiteral("MS Serif"), 6.75, true);
    QFont unitFont = forms::Font(QStringLiteral("MS Serif"), 8.25);
    // Our serif face runs wider than the one the panel was laid out for: condensed, the
    // unit ends before the status text begins on the same row.
    unitFont.setStretch(QFont::SemiCondensed);
    captionLabel(fraInfo, "Label10", QStringLiteral("Max Upload scale: "), 60, 2040);
    lblMaxUP = valueLabel(fraInfo, "lblMaxUP", 1650, 2040, green());
    captionLabel(fraInfo, "Label11", QStringLiteral("Max Download scale:"), 60, 2280);
    lblMaxDownLoadScale = valueLabel(fraInfo, "lblMaxDownLoadScale", 1770, 2280, green());
    for (forms::Label* label : {lblMaxUP, lblMaxDownLoadScale}) {
        label->setFont(scaleFont);
        label->setAlignment(forms::Alignment::Center);
    }
    for (const auto& [name, top] : {std::pair{"Label12_0", 2040}, std::pair{"Label12_1", 2280}}) {
        forms::Label* unit = captionLabel(fraInfo, name, QStringLiteral("Kb/s"), 2100, top);
        unit->setForeColor(panelRed());
        unit->setFont(unitFont);
    }

    captionLabel(fraInfo, "Label6", QStringLiteral("Status :"), 2520, 2040);
    lblStatus = valueLabel(fraInfo, "lblStatus", 2400, 2280, green());
    forms::lowerLightweightControls(*fraInfo);

    // Scale panel
    FraScale = new forms::Frame(this, QStringLiteral("Scale settings"));
    FraScale->setObjectName(QStringLiteral("FraScale"));
    FraScale->setBackColor(forms::systemColor(forms::SystemColor::WindowText));
    FraScale->setForeColor(forms::RGB(255, 255, 0));
    forms::Move(*FraScale, PanelLeft, PanelTop, 2475, 1215);
    forms::setVisible(*FraScale, false);

    const auto scaleRow = [this](const char* captionName, const QString& caption, int captionLeft, int captionWidth,
                                 const char* boxName, const char* unitName, int top) {
        forms::Label* label = captionLabel(FraScale, captionName, caption, captionLeft, top);
        label->setAutoSize(false);
        forms::setWidth(*label, captionWidth);
        forms::setHeight(*label, 255);
        auto* box = new forms::TextBox(FraScale, QStringLiteral("20"));
        box->setObjectName(QString::fromLatin1(boxName));
        forms::Move(*box, 1260, top, 735, 285);
        box->setBackColor(forms::RGB(192, 192, 192));
        forms::Label* unit = captionLabel(FraScale, unitName, QStringLiteral("kB/s"), 2040, top);
        unit->setAutoSize(false);
        unit->setForeColor(red());
        forms::setWidth(*unit, 435);
        forms::setHeight(*unit, 255);
        return box;
    };
    txtDownl_KBps = scaleRow("Label2", QStringLiteral("Max Download:"), 60, 1155, "txtDownl_KBps", "Label3_1", 240);
    txtUpload_KBps = scaleRow("Label1", QStringLiteral("Max Upload:"), 120, 975, "txtUpload_KBps", "Label3_0", 540);
    connect(txtDownl_KBps, &forms::TextBox::LostFocus, this, &frmMain::txtDownl_KBps_LostFocus);

    cmdScaleAccept = new forms::CommandButton(FraScale, QStringLiteral("Accept Settings"));
    cmdScaleAccept->setObjectName(QStringLiteral("cmdScaleAccept"));
    forms::Move(*cmdScaleAccept, 60, 840, 2355, 315);
    connect(cmdScaleAccept, &forms::CommandButton::Click, this, &frmMain::cmdScaleAccept_Click);
    forms::lowerLightweightControls(*FraScale);
    forms::lowerLightweightControls(*this);

    tmrCount = new forms::Timer(this, TickInterval, false);
    tmrCount->setObjectName(QStringLiteral("tmrCount"));
    connect(tmrCount, &forms::Timer::Tick, this, &frmMain::tmrCount_Timer);
    Timer1 = new forms::Timer(this, SaveInterval, false);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &forms::Timer::Tick, this, &frmMain::Timer1_Timer);

    // A right button anywhere on the window opens the tray menu at the cursor.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            // The menu may unload this window; nothing of it is touched afterwards.
            frmMenuLink::ShowMenuAtCursor();
            return true;
        }
    }
    // The text boxes' own context menu would open over the tray menu.
    if (event->type() == QEvent::ContextMenu)
        return true;
    return forms::Form::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Load and unload

void frmMain::Form_Load()
{
    m_Test1 = new clsIPStatistics(m_source, this);
    connect(m_Test1, &clsIPStatistics::AdaptorError, this, &frmMain::Test1_AdaptorError);

    ++modInfoAdaptor::ShownWindowCount;
    m_SampleTick = 0;
    m_MetersZeroed = false;
    ++modInfoAdaptor::LoadedWindowCount;
    m_AdaptorNumber = modInfoAdaptor::LoadedWindowCount;

    LoadAdaptorSettings();

    m_Test1->setChoose_Adaptor(m_AdaptorNumber);
    if (!isLoaded())
        return; // AdaptorError closed the window
    m_Test1->Update_Adaptors_Stat();
    m_AdaptorsAtLoad = static_cast<std::int16_t>(m_Test1->Found_Adaptors());

    setCaption(m_Test1->Local_IP());
    setWidth(AnalogWidth);
    setHeight(AnalogHeight);
    setTop(m_WindowTop);
    setLeft(m_WindowLeft);

    fillDetailLabels();
    ctlDownloader->setActiveSpeed_line(0);
    ctlUploader->setActiveSpeed_line(0);

    const bool digital = !m_SkinName.contains(QLatin1String(AnalogMarker));
    modeFlag(m_AdaptorNumber) = digital;
    ShowAnalog_Digital(digital ? DigitalValue : AnalogValue);

    setVisible(m_ShowWindowFlag == 1);
    if (m_Test1->Local_IP().trimmed().startsWith(QLatin1Char('0'))) {
        Hide();
        --modInfoAdaptor::ShownWindowCount;
    }

    StartMonitoring();
    m_loadFinished = isLoaded();
}

void frmMain::LoadAdaptorSettings()
{
    const QString section = modINI::AdaptorSectionName(static_cast<std::int16_t>(m_AdaptorNumber));
    const auto read = [&section](const char* key) {
        return modINI::GetIniValue(modINI::SettingsFilePath(), section, QString::fromLatin1(key),
                                   QString::fromLatin1(modINI::MissingValue));
    };
    const auto toInt16 = [](const QString& text) { return forms::CInt(text); };
    const auto toByte = [](const QString& text) { return forms::CByte(text); };
    const auto toLong = [](const QString& text) { return forms::CLng(text); };

    m_WindowLeft = convertedOr(read("posX"), toInt16, static_cast<std::int16_t>(DefaultPosX));
    // The first-run place of window n; windows beyond the 163rd have none that fits.
    const std::int16_t defaultTop
        = forms::CInt(static_cast<double>(DefaultPosYBase) + DefaultPosYStep * double(m_AdaptorNumber));
    m_WindowTop = convertedOr(read("posY"), toInt16, defaultTop);

    QString skin = read("Skin");
    if (skin == QLatin1String(modINI::MissingValue))
        skin = QString::fromLatin1(DefaultSkin);
    m_SkinName = skin.left(SkinWidth).leftJustified(SkinWidth, QLatin1Char(' '));

    m_ShowWindowFlag = convertedOr(read("ShowWindow"), toByte, DefaultShowWindow);
    m_MaxDownload = convertedOr(read("MaxDownloadSpeed"), toLong, DefaultMaxDownload);
    if (m_MaxDownload <= 0)
        m_MaxDownload = DefaultMaxDownload;
    m_MaxUpload = convertedOr(read("MaxUploadSpeed"), toLong, DefaultMaxUpload);
    if (m_MaxUpload <= 0)
        m_MaxUpload = DefaultMaxUpload;

    m_RunningTotalText = read("TotalRecieved");
    if (!monitor::parseTotal(m_RunningTotalText))
        m_RunningTotalText = QString::fromLatin1(DefaultTotal);
    m_RunningTotalIsNumber = false;
}

void frmMain::Form_Unload()
{
    tmrCount->setEnabled(false);
    Timer1->setEnabled(false);
    releaseStatistics();
    // A window closed before its load finished has not shown what it would save.
    if (!m_loadFinished)
        return;

    const auto n = static_cast<std::int16_t>(m_AdaptorNumber);
    // Saved here too, or the traffic since the last save timer would be lost.
    modINI::SaveAdaptorSetting(n, QStringLiteral("TotalRecieved"), runningTotalText());
    modINI::SaveAdaptorSetting(n, QStringLiteral("ShowWindow"), Visible() ? QStringLiteral("1") : QStringLiteral("0"));
    const bool digital = hasModeSlot(m_AdaptorNumber) ? modeFlag(m_AdaptorNumber) : m_IsDigital == DigitalValue;
    modINI::SaveAdaptorSetting(n, QStringLiteral("Skin"),
                               digital ? QStringLiteral("DIGITAL") : QStringLiteral("ANALOGE"));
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
    return n >= 0 && n <= ModSysTrayMenu::MaxMenuWindows;
}

bool& frmMain::modeFlag(std::int32_t n)
{
    if (!hasModeSlot(n))
        throw std::out_of_range("Window number beyond the tray menu's tables");
    return ModSysTrayMenu::DigitalModeFlags[static_cast<std::size_t>(n)];
}

QString& frmMain::modeText(std::int32_t n)
{
    if (!hasModeSlot(n))
        throw std::out_of_range("Window number beyond the tray menu's tables");
    return ModSysTrayMenu::ModeMenuTexts[static_cast<std::size_t>(n)];
}

// ---------------------------------------------------------------------------------------
// The tray menu's operations

void frmMain::ShowThisWindow()
{
    setVisible(!Visible());
}

void frmMain::ShowAnalog_Digital(std::int16_t value)
{
    m_IsDigital = value;
    if (value == DigitalValue) {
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
        modeText(m_AdaptorNumber) = QStringLiteral("Show Analog").leftJustified(ModeTextWidth, QLatin1Char(' '));
    } else {
        setHeight(AnalogHeight);
        setWidth(AnalogWidth);
        forms::setVisible(*ctlDownloader, true);
        forms::setVisible(*ctlUploader, true);
        forms::setVisible(*ctlDigUPL, false);
        forms::setVisible(*ctlDigDNL, false);
        forms::setVisible(*Label8, false);
        forms::setVisible(*Label9, false);
        modeText(m_AdaptorNumber) = QStringLiteral("Show Digital").leftJustified(ModeTextWidth, QLatin1Char(' '));
    }
    forms::setVisible(*FraScale, false);
    forms::setVisible(*fraInfo, false);
}

int frmMain::panelShift() const
{
    return m_IsDigital == DigitalValue ? DigitalPanelShift : 0;
}

void frmMain::View_more_Click()
{
    const int o = panelShift();
    if (!forms::Visible(*fraInfo)) {
        forms::setVisible(*fraInfo, true);
        forms::setVisible(*FraScale, false);
        forms::setTop(*fraInfo, PanelTop - o);
        setHeight(DetailOpenHeight - o);
        Line1->setEnds(SeparatorX1, static_cast<float>(SeparatorY - o), SeparatorX2,
                       static_cast<float>(SeparatorY - o));
        forms::setVisible(*Line1, true);
        Line1->raise();
    } else {
        forms::setVisible(*fraInfo, false);
        forms::setVisible(*FraScale, false);
        forms::setTop(*fraInfo, PanelTop - o);
        setHeight(DetailClosedHeight - o);
        forms::setVisible(*Line1, false);
    }
}

void frmMain::ScaleSettings_Click()
{
    const int o = panelShift();
    forms::setVisible(*fraInfo, false);
    if (!forms::Visible(*FraScale)) {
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

    const UINT group = MenuGroupBase + MenuGroupStep * static_cast<UINT>(m_AdaptorNumber);
    const HMENU menu = ModSysTrayMenu::TrayMenuHandle;
    ModifyMenuA(menu, group, ModSysTrayMenu::MenuCheckFlags[1], group, "Click To View");
    ModifyMenuA(menu, group + 1, MF_GRAYED, group + 1, "Change Scale");
    ModifyMenuA(menu, group + 2, MF_GRAYED, group + 2, "View More");
    ModifyMenuA(menu, group + 3, MF_GRAYED, group + 3, "Mode");
}

void frmMain::Form_Activate()
{
    SetWindowPos(platform::hwndOf(this), HWND_TOPMOST, 0, 0, 0, 0, TopmostFlags);
}

void frmMain::Test1_AdaptorError(std::int16_t ErrorDiscription)
{
    if (ErrorDiscription != AdaptorAboveCount)
        return;
    tmrCount->setEnabled(false);
    Timer1->setEnabled(false);
    --modInfoAdaptor::LoadedWindowCount;
    forms::DoEvents();
    Unload();
    forms::DoEvents();
    frmMenuLink::ReloadMe();
}
