// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of a monitor window: where each sits, and how it looks.

#include "monitor/layout.h"
#include "meters/digital.h"
#include "meters/speedometer.h"
#include "monitor/frm_main.h"
#include "monitor/window_accessible.h"
#include "platform/colour_names.h"
#include "platform/forms.h"

#include <QChildEvent>
#include <QMouseEvent>

#include <utility>

namespace {

using namespace monitor::layout;

// The scale panel's rows.
constexpr int ScaleDownloadTop = 240;
// Each row's top is shared by its caption, its text box and its unit, so a row moves as one. The
// rows are 300 apart and the boxes 285 high, which leaves 15 between them.
constexpr int ScaleUploadTop = 540;

using forms::makeLabel;
using forms::colours::Green;
using forms::colours::Magenta;
using forms::colours::Orange;
using forms::colours::Red;
using forms::colours::White;
using forms::colours::Yellow;

// Red text on the detail panel's dark red cannot be read; this light red can.
const QColor PanelRed = forms::RGB(255, 170, 170);
// Serves both as the panel's background and as the colour the text of Label18_1 is checked
// against, so the two cannot drift apart.
const QColor DetailPanelRed = forms::RGB(192, 0, 0);

// White and transparent, as the detail and scale panels' captions are.
forms::Label* captionLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = makeLabel(parent, name, caption, left, top);
    label->setTransparent(true);
    label->setForeColor(White);
    label->setAutoSize(true);
    return label;
}

// Starts empty and grows with its text, since a value is filled in only when the panel is drawn. A
// caller that wants another font sets it afterwards, as the two scale values do.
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

} // namespace

// Called once, from the constructor. The bars, both panels and the scale boxes stay null here, and
// that null is what the later build methods test to know whether they still have work to do.
void frmMain::buildControls()
{
    monitor::installWindowAccessibility();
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
    ctlDownloader = new ctlSpeedometer(m_dial, this);
    ctlDownloader->setObjectName(QStringLiteral("ctlDownloader"));
    // The strip above is 195 high, so the meters start at 195. The left one ends at 1815 and the
    // right one starts at 1800, an overlap of 15.
    forms::Move(*ctlDownloader, 0, 195, 1815, 1770);
    ctlUploader = new ctlSpeedometer(m_dial, this);
    ctlUploader->setObjectName(QStringLiteral("ctlUploader"));
    forms::Move(*ctlUploader, 1800, 195, 1815, 1770);

    const QFont ledLabelFont = forms::Font(QStringLiteral("MS Serif"), 8.25);
    Label9 = makeLabel(this, "Label9", QStringLiteral("Upl"), LedLabelLeft, 240);
    forms::setWidth(*Label9, 1635);
    forms::setHeight(*Label9, 315);
    Label8 = makeLabel(this, "Label8", QStringLiteral("Dnl"), LedLabelLeft, 480);
    forms::setWidth(*Label8, 1275);
    forms::setHeight(*Label8, 315);
    for (forms::Label* label : {Label9, Label8}) {
        label->setForeColor(Red);
        label->setTransparent(true);
        label->setFont(ledLabelFont);
    }

    // Has no length yet: View_more_Click gives it its ends each time the detail panel opens,
    // because their height depends on the display mode.
    Line1 = new forms::Line(this, 0, 0, 0, 0);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setBorderColor(forms::systemColor(forms::SystemColor::WindowText));
    forms::setVisible(*Line1, false);

    forms::lowerLightweightControls(*this);

    Timer1 = new forms::Timer(this, SaveInterval, false);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &forms::Timer::Tick, this, &frmMain::Timer1_Timer);

    // A right button anywhere on the window opens the tray menu at the cursor.
    installEventFilter(this);
    // Takes in grandchildren too, but only widgets that exist by now, so it stays behind the
    // making of the controls. Later ones are reached through watchForTheMenuButton or the
    // ChildAdded branch of eventFilter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

// May be called any number of times: ShowAnalog_Digital, both panel builders and the end of
// Form_Load each call it, and the first call does the work.
void frmMain::buildLedBars()
{
    // The bars are made as a pair, so one pointer answers for both. ShowAnalog_Digital relies on
    // this too when it tests only ctlDigUPL before hiding the two.
    if (ctlDigUPL)
        return;
    ctlDigUPL = new ctlDigital(this);
    ctlDigUPL->setObjectName(QStringLiteral("ctlDigUPL"));
    forms::Move(*ctlDigUPL, LedLeft, LedUploadTop, 2145, 315);
    ctlDigDNL = new ctlDigital(this);
    ctlDigDNL->setObjectName(QStringLiteral("ctlDigDNL"));
    forms::Move(*ctlDigDNL, LedLeft, LedDownloadTop, 2145, 315);
    for (ctlDigital* bar : {ctlDigUPL, ctlDigDNL}) {
        // In a window that loads with speedometers, ShowAnalog_Digital runs before the bars exist
        // and has nothing to hide, so they must start hidden or they would appear over the meters.
        forms::setVisible(*bar, false);
        watchForTheMenuButton(*bar);
        // The elements come later than the bar, so the filter and the tab order are renewed when
        // they arrive. The bar is captured by value because the loop variable is gone by then.
        connect(bar, &ctlDigital::elementsBuilt, this, [this, bar] {
            watchForTheMenuButton(*bar);
            restoreTabOrder();
        });
    }
    monitor::describeForReaders(*this);
}

void frmMain::watchForTheMenuButton(QWidget& control)
{
    // Installed again on the same control, a filter still runs once.
    control.installEventFilter(this);
    for (QWidget* child : control.findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Rebuilds the chain from Command1 on, from whatever exists at the moment. With everything made it
// runs: close button, upload bar text, download bar text, download box, upload box, accept button.
void frmMain::restoreTabOrder()
{
    QWidget* previous = Command1;
    // Holds `previous` by reference, so each call links the next control behind the one linked
    // last.
    const auto follow = [&previous](QWidget* next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (ctlDigital* bar : {ctlDigUPL, ctlDigDNL}) {
        // A bar whose elements are not made yet has no text control to link; it is passed over and
        // the chain closes across the gap.
        if (bar && bar->hasElements())
            follow(&bar->txtSpeedval());
    }
    // Once the download box is set the other two are as well: ensureScaleBoxes makes both boxes
    // before it calls here, and the button comes with the panel.
    if (txtDownl_KBps) {
        follow(txtDownl_KBps);
        follow(txtUpload_KBps);
        follow(cmdScaleAccept);
    }
}

void frmMain::buildDetailPanel()
{
    buildLedBars();
    if (fraInfo)
        return;
    fraInfo = new forms::Frame(this);
    fraInfo->setObjectName(QStringLiteral("fraInfo"));
    fraInfo->setBorder(false);
    fraInfo->setBackColor(DetailPanelRed);
    forms::Move(*fraInfo, PanelLeft, PanelTop, 3600, 2475);
    // View_more_Click decides between opening and closing by the panel's visibility, so a new
    // panel left visible would be closed by the very click that made it.
    forms::setVisible(*fraInfo, false);

    captionLabel(fraInfo, "Label4", QStringLiteral("Type adaptor : "), 60, 120);
    lblAdaptorType = valueLabel(fraInfo, "lblAdaptorType", 1200, 120, Green);
    Label19 = windowColourLabel(fraInfo, "Label19", QStringLiteral("Label19"), 2640, 120);
    Label19->setEnabledLook(false);

    captionLabel(fraInfo, "Label5", QStringLiteral("Speed Connection :"), 60, 360);
    lblSpeedConnection = valueLabel(fraInfo, "lblSpeedConnection", 1500, 360, PanelRed);

    captionLabel(fraInfo, "Label7", QStringLiteral("Bytes Received:"), 60, 600);
    lblBytesReceived = makeLabel(fraInfo, "lblBytesReceived", QString(), 1320, 600);
    // Unlike the other values, the two byte counts get a fixed size. This one runs from 1320 to
    // 2535, inside the panel's 3600.
    forms::setWidth(*lblBytesReceived, 1215);
    forms::setHeight(*lblBytesReceived, 255);
    captionLabel(fraInfo, "lblBytesSend", QStringLiteral("Bytes Send: "), 60, 840);
    lblBytesSends = makeLabel(fraInfo, "lblBytesSends", QString(), 1320, 840);
    forms::setWidth(*lblBytesSends, 1155);
    forms::setHeight(*lblBytesSends, 195);
    for (forms::Label* label : {lblBytesReceived, lblBytesSends}) {
        label->setTransparent(true);
        label->setForeColor(PanelRed);
    }

    captionLabel(fraInfo, "Label13", QStringLiteral("Error Packets Rcv :"), 60, 1080);
    lblErrRCV = valueLabel(fraInfo, "lblErrRCV", 1500, 1080, Orange);
    captionLabel(fraInfo, "Label14", QStringLiteral("Error Packets Snd:"), 60, 1320);
    lblErrSND = valueLabel(fraInfo, "lblErrSND", 1440, 1320, Orange);

    forms::Label* curUsed = captionLabel(fraInfo, "Label18_1", QStringLiteral("Cur ~BYte ~Used~"), 60, 1560);
    // The caption colour comes from the desktop and might not show on this red, so it is adjusted
    // against the panel colour and replaces the white that captionLabel set.
    curUsed->setForeColor(forms::readableTextOn(DetailPanelRed, forms::systemColor(forms::SystemColor::CaptionText)));
    // The panel may first open long after the load, so the label starts from the kept value and
    // not from a fixed 0.
    Label16 = windowColourLabel(fraInfo, "Label16", m_values.CurBytesUsed, 1680, 1560);

    captionLabel(fraInfo, "Label15", QStringLiteral("Unknow protocols Rcv:"), 60, 1800);
    lblUnkProtocols = valueLabel(fraInfo, "lblUnkProtocols", 1800, 1800, Magenta);

    const QFont scaleFont = forms::Font(QStringLiteral("MS Serif"), 6.75, true);
    // Our serif face runs wider than the one the panel was laid out for: condensed, the
    // unit ends before the status text begins on the same row.
    const QFont unitFont = forms::Font(QStringLiteral("MS Serif"), 8.25, false, QFont::SemiCondensed);
    captionLabel(fraInfo, "Label10", QStringLiteral("Max Upload scale: "), 60, 2040);
    lblMaxUP = valueLabel(fraInfo, "lblMaxUP", 1650, 2040, Green);
    captionLabel(fraInfo, "Label11", QStringLiteral("Max Download scale:"), 60, 2280);
    lblMaxDownLoadScale = valueLabel(fraInfo, "lblMaxDownLoadScale", 1770, 2280, Green);
    for (forms::Label* label : {lblMaxUP, lblMaxDownLoadScale}) {
        label->setFont(scaleFont);
        label->setAlignment(forms::Alignment::Center);
    }
    // The units start at 2100. On the upper row "Status :" begins at 2520, which leaves 420; on
    // the lower row the status value begins at 2400, which leaves only 300.
    for (const auto& [name, top] : {std::pair{"Label12_0", 2040}, std::pair{"Label12_1", 2280}}) {
        forms::Label* unit = captionLabel(fraInfo, name, QStringLiteral("Kb/s"), 2100, top);
        unit->setForeColor(PanelRed);
        unit->setFont(unitFont);
    }

    captionLabel(fraInfo, "Label6", QStringLiteral("Status :"), 2520, 2040);
    lblStatus = valueLabel(fraInfo, "lblStatus", 2400, 2280, Green);
    forms::lowerLightweightControls(*fraInfo);
    forms::lowerLightweightControls(*this);
    watchForTheMenuButton(*fraInfo);
    monitor::describeForReaders(*this);
}

void frmMain::buildScalePanel()
{
    // ScaleSettings_Click and cmdScaleAccept_Click set the full scale of both bars without a null
    // test, so the bars must exist before this panel can be used, even in a window showing
    // speedometers.
    buildLedBars();
    if (FraScale)
        return;
    FraScale = new forms::Frame(this, QStringLiteral("Scale settings"));
    FraScale->setObjectName(QStringLiteral("FraScale"));
    // The desktop's text colour is light under a dark palette: the white captions, the red
    // units and the yellow title would not show on it.
    FraScale->setBackColor(
        forms::readableBackgroundFor({Yellow, White, Red}, forms::systemColor(forms::SystemColor::WindowText)));
    FraScale->setForeColor(Yellow);
    forms::Move(*FraScale, PanelLeft, PanelTop, 2475, 1215);
    forms::setVisible(*FraScale, false);

    // The captions and units get fixed widths to leave room for the box, which spans 1260 to 1995.
    // The wider caption ends at 60 + 1155 = 1215, and the unit at 2040 + 435 = 2475, the panel's
    // right edge.
    const auto scaleRow = [this](const char* captionName, const QString& caption, int captionLeft, int captionWidth,
                                 const char* unitName, int top) {
        forms::Label* label = captionLabel(FraScale, captionName, caption, captionLeft, top);
        label->setAutoSize(false);
        forms::setWidth(*label, captionWidth);
        forms::setHeight(*label, 255);
        forms::Label* unit = captionLabel(FraScale, unitName, QStringLiteral("kB/s"), 2040, top);
        unit->setAutoSize(false);
        unit->setForeColor(Red);
        forms::setWidth(*unit, 435);
        forms::setHeight(*unit, 255);
    };
    // The unit names run against the rows: Label3_1 belongs to the download row and Label3_0 to
    // the upload row. Code that finds controls by name depends on this.
    scaleRow("Label2", QStringLiteral("Max Download:"), 60, 1155, "Label3_1", ScaleDownloadTop);
    scaleRow("Label1", QStringLiteral("Max Upload:"), 120, 975, "Label3_0", ScaleUploadTop);

    cmdScaleAccept = new forms::CommandButton(FraScale, QStringLiteral("Accept Settings"));
    cmdScaleAccept->setObjectName(QStringLiteral("cmdScaleAccept"));
    forms::Move(*cmdScaleAccept, 60, 840, 2355, 315);
    connect(cmdScaleAccept, &forms::CommandButton::Click, this, &frmMain::cmdScaleAccept_Click);
    forms::lowerLightweightControls(*FraScale);
    forms::lowerLightweightControls(*this);
    watchForTheMenuButton(*FraScale);
    monitor::describeForReaders(*this);
}

// Needs buildScalePanel to have run, since the boxes are children of FraScale and are stacked
// under cmdScaleAccept.
void frmMain::ensureScaleBoxes()
{
    if (txtDownl_KBps)
        return;
    const auto scaleBox = [this](const char* name, int top) {
        // The "20" is only a starting text: ScaleSettings_Click writes the meters' current full
        // scale over it in the same click that opens the panel.
        auto* box = new forms::TextBox(FraScale, QStringLiteral("20"));
        box->setObjectName(QString::fromLatin1(name));
        forms::Move(*box, 1260, top, 735, 285);
        box->setBackColor(forms::colours::LightGrey);
        // Stacked where they were made before, between the captions and the button.
        box->stackUnder(cmdScaleAccept);
        watchForTheMenuButton(*box);
        return box;
    };
    txtDownl_KBps = scaleBox("txtDownl_KBps", ScaleDownloadTop);
    txtUpload_KBps = scaleBox("txtUpload_KBps", ScaleUploadTop);
    // Connected once both boxes exist, because the handler moves the focus to the upload box
    // without a null test.
    connect(txtDownl_KBps, &forms::TextBox::LostFocus, this, &frmMain::txtDownl_KBps_LostFocus);
    forms::lowerLightweightControls(*FraScale);
    // Has to follow both assignments: with the download box set, restoreTabOrder uses the upload
    // box unchecked.
    restoreTabOrder();
    monitor::describeForReaders(*this);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // What a control makes of itself later (a text box's edit) is watched as it is.
    if (event->type() == QEvent::ChildAdded) {
        // Qt can send ChildAdded while the child is still being constructed, so nothing beyond its
        // QObject side is used here.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    // Qt reports the second press of a quick pair as a double click instead of a press, so both
    // types are tested or that press would slip through to the control.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            // The menu may unload this window; nothing of it is touched afterwards.
            Q_EMIT menuAtCursorRequested();
            return true;
        }
    }
    // The text boxes' own context menu would open over the tray menu.
    if (event->type() == QEvent::ContextMenu)
        return true;
    return forms::Form::eventFilter(watched, event);
}
