// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One monitor window per adapter: two speedometers or two LED bars, a detail panel and a
// scale panel, and the 500 ms sampling loop that drives them.

#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/win_types.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class NetworkSource;
class Sampler;
struct WindowSet;
class clsIPStatistics;
class ctlSpeedometer;
class ctlDigital;

namespace meters {
class Dial;
}

// The controls carry the names the window's code uses ("lblAdaptorType", "ctlDownloader",
// "fraInfo", "Label12_0" for element 0 of a control array ...), so they can be found
// with findChild.
class frmMain final : public forms::Form
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMain)

public:
    // The shared state is the host's window set and menu state; the host's sampler gives
    // the tick and the source the window's statistics read; the speedometers show the
    // host's dial; rates are measured on the clock. All must outlive the window. Nothing
    // is read before Load().
    frmMain(WindowSet& shared, Sampler& sampler, meters::Dial& dial,
            const platform::Clock& clock = platform::bootClock());
    ~frmMain() override;

    // Given at load; 0 before.
    std::int32_t AdaptorNumber() const { return m_AdaptorNumber; }

    // The four operations the tray menu calls.
    void ShowThisWindow();
    // -1 selects the LED bars, any other value the speedometers.
    void ShowAnalog_Digital(std::int16_t value);
    void View_more_Click();
    void ScaleSettings_Click();

    // Timer1's save (59999 ms), which the program also runs on its way out.
    void Timer1_Timer();
    // Counts what crossed since the last tick into the totals, as the window closes or the
    // program ends: what is saved then is the system's count of that moment. The unload
    // takes it by itself.
    void takeLastReading();

    // What the detail panel and the LED bars' speed texts show, as the last tick gave it,
    // whether they are on the screen or not; a panel or bar draws from it as it comes into
    // view. Sizing a label to a new text is the dearest part of a tick, and most of these
    // are seldom seen.
    struct PanelValues
    {
        QString AdaptorType;
        QString SpeedConnection;
        QString BytesReceived;
        QString BytesSends;
        QString Status;
        QString ErrRCV;
        QString ErrSND;
        QString UnkProtocols;
        QString MaxUP;
        QString MaxDownLoadScale;
        QString CurBytesUsed = QStringLiteral("0");
        QString DownloadSpeed;
        QString UploadSpeed;
    };
    const PanelValues& panelValues() const { return m_values; }

    static constexpr int SaveInterval = 59999;
    static constexpr char BadScaleMessage[] = "The full scale must be a whole number of kB/s from 1 to 2147483647.";

Q_SIGNALS:
    // frmMenu.ReloadMe as the window asks for it; the host connects it when it builds the
    // set. The reload replaces this window.
    void reloadRequested();
    // The tray menu opened at the cursor, for desktops without a notification area. The
    // menu may unload this window.
    void menuAtCursorRequested();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void Form_Activate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // What a window does not show when it is loaded: the LED bars of a window that starts
    // with speedometers (their elements made when first shown), and each panel, made when
    // it first opens.
    void buildLedBars();
    void buildDetailPanel();
    void buildScalePanel();
    // The scale panel's text boxes, made when the panel first opens.
    void ensureScaleBoxes();
    void watchForTheMenuButton(QWidget& control);
    // Qt appends a control made late to the end of the focus chain; this puts the late
    // ones (the LED bars' texts, the scale boxes) back in their places. They come late so
    // that a window that never shows them does not pay for their text controls.
    void restoreTabOrder();
    void LoadAdaptorSettings();
    void StartMonitoring();
    void stopTimers();
    // The sampler's tick (500 ms); it may unload the window.
    void tmrCount_Timer();
    // The tick's steps; see sampling.cpp.
    struct Sample;
    struct Direction;
    enum class SetCheck { Continue, Reloaded, Gone };
    void sampleTick();
    bool readSample(Sample& sample);
    SetCheck rebuildSetIf(bool changed);
    void zeroMeters();
    void applyDirection(const Direction& direction, std::uint64_t reading, std::chrono::nanoseconds elapsed);
    void rememberReading(DWORD interfaceIndex, std::uint64_t received, std::uint64_t sent, std::chrono::nanoseconds at);
    // Adds the deltas to the totals and shows them.
    void countTraffic();
    void addToTotals();
    void fillDetailLabels();
    bool detailsShown() const;
    // The detail panel and the LED bars' texts drawn from m_values: each tick while they
    // are on the screen, once as they come into view.
    void drawDetails();
    void drawBarTexts();
    // The time of the last tick with traffic, in the zone the system has now.
    void showTrafficTime();
    void Command1_Click();
    void cmdScaleAccept_Click();
    void txtDownl_KBps_LostFocus();
    void Test1_AdaptorError(std::int16_t ErrorDiscription);
    void releaseStatistics();
    int panelShift() const;
    QString runningTotalText() const;
    // The tray menu's tables of window n; n beyond them fails the caller.
    static bool hasModeSlot(std::int32_t n);
    bool& modeFlag(std::int32_t n);
    QString& modeText(std::int32_t n);

    WindowSet& m_shared;
    Sampler& m_sampler;
    NetworkSource& m_source;
    meters::Dial& m_dial;
    const platform::Clock& m_clock;
    clsIPStatistics* m_Test1 = nullptr; // child of the window, released at unload

    // Loop state
    std::int32_t m_AdaptorNumber = 0;
    // The last readings counted from are the shared state's, by interface (LastReadings).
    std::uint64_t m_DeltaRecieved = 0;
    std::uint64_t m_DeltaSends = 0;
    std::uint8_t m_SampleTick = 0;
    double m_FirstRateDown = 0;
    double m_FirstRateUp = 0;
    bool m_MetersZeroed = false;
    std::int16_t m_AdaptorsAtLoad = 0;
    // The interface this window's number stood for at load.
    DWORD m_InterfaceAtLoad = 0;
    std::int64_t m_CurrentBytesUsed = 0;
    // When the last tick with traffic came; its local time is worked out only for the label.
    std::optional<std::chrono::system_clock::time_point> m_LastTrafficAt;
    // The text loaded from the settings until the first tick with traffic, a number after.
    QString m_RunningTotalText;
    std::int64_t m_RunningTotal = 0;
    bool m_RunningTotalIsNumber = false;
    std::int32_t m_MaxDownload = 0;
    std::int32_t m_MaxUpload = 0;

    // Window state
    std::int16_t m_WindowLeft = 0;
    std::int16_t m_WindowTop = 0;
    QString m_SkinName;
    std::uint8_t m_ShowWindowFlag = 0;
    std::int16_t m_IsDigital = 0;
    bool m_loadFinished = false;
    PanelValues m_values;

    // Controls, children of the window
    forms::CommandButton* Command1 = nullptr;
    forms::Label* Label18_0 = nullptr;
    forms::Label* Label17 = nullptr;
    ctlSpeedometer* ctlDownloader = nullptr;
    ctlSpeedometer* ctlUploader = nullptr;
    ctlDigital* ctlDigUPL = nullptr;
    ctlDigital* ctlDigDNL = nullptr;
    forms::Label* Label9 = nullptr;
    forms::Label* Label8 = nullptr;
    forms::Line* Line1 = nullptr;

    forms::Frame* fraInfo = nullptr;
    forms::Label* lblAdaptorType = nullptr;
    forms::Label* Label19 = nullptr;
    forms::Label* lblSpeedConnection = nullptr;
    forms::Label* lblBytesReceived = nullptr;
    forms::Label* lblBytesSends = nullptr;
    forms::Label* lblErrRCV = nullptr;
    forms::Label* lblErrSND = nullptr;
    forms::Label* Label16 = nullptr;
    forms::Label* lblUnkProtocols = nullptr;
    forms::Label* lblMaxUP = nullptr;
    forms::Label* lblMaxDownLoadScale = nullptr;
    forms::Label* lblStatus = nullptr;

    forms::Frame* FraScale = nullptr;
    forms::TextBox* txtDownl_KBps = nullptr;
    forms::TextBox* txtUpload_KBps = nullptr;
    forms::CommandButton* cmdScaleAccept = nullptr;

    // The sampler's tick, while the window is monitoring.
    QMetaObject::Connection m_ticks;
    forms::Timer* Timer1 = nullptr;
};
