// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/window_accessible.h"

#include "monitor/frm_main.h"
#include "platform/forms.h"
#include "platform/forms_accessible.h"

#include <QAccessible>
#include <QApplication>

namespace monitor {
namespace {

// Object names of the window's controls (see layout.cpp).
struct Named
{
    const char* control;
    const char* name;
};

// "Total ~BYte ~Used~" is drawn as it always was; a reader would spell out the tildes.
// The LED bars have no caption of their own, only "Dnl" and "Upl" beside them.
constexpr Named SpokenNames[] = {
    {"Label18_0", "Total bytes used"},
    {"Label18_1", "Current bytes used"},
    {"ctlDigDNL", "Download"},
    {"ctlDigUPL", "Upload"},
};

struct Pair
{
    const char* container; // nullptr for the window itself
    const char* caption;
    const char* value;
};

constexpr Pair CaptionPairs[] = {
    {nullptr, "Label18_0", "Label17"},
    {"fraInfo", "Label4", "lblAdaptorType"},
    {"fraInfo", "Label5", "lblSpeedConnection"},
    {"fraInfo", "Label7", "lblBytesReceived"},
    {"fraInfo", "lblBytesSend", "lblBytesSends"},
    {"fraInfo", "Label13", "lblErrRCV"},
    {"fraInfo", "Label14", "lblErrSND"},
    {"fraInfo", "Label18_1", "Label16"},
    {"fraInfo", "Label15", "lblUnkProtocols"},
    {"fraInfo", "Label10", "lblMaxUP"},
    {"fraInfo", "Label11", "lblMaxDownLoadScale"},
    {"fraInfo", "Label6", "lblStatus"},
    {"FraScale", "Label2", "txtDownl_KBps"},
    {"FraScale", "Label1", "txtUpload_KBps"},
};

template <class T> T* childNamed(QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void describe(QWidget& window)
{
    for (const Named& named : SpokenNames) {
        QWidget* control = window.findChild<QWidget*>(QLatin1String(named.control));
        if (control && control->accessibleName().isEmpty())
            control->setAccessibleName(QLatin1String(named.name));
    }
    for (const Pair& pair : CaptionPairs) {
        QWidget* container = pair.container ? childNamed<QWidget>(window, pair.container) : &window;
        if (!container)
            continue;
        // A Qt buddy is what its accessibility reads as "label for" and "labelled by"; no
        // caption holds an "&", so nothing of the drawing changes.
        auto* caption = childNamed<forms::Label>(*container, pair.caption);
        auto* value = childNamed<QWidget>(*container, pair.value);
        if (caption && value && caption->buddy() != value)
            caption->setBuddy(value);
    }
}

// Qt makes a widget's interface at its first accessibility event even while no tool
// listens (a window's caption is one), so the describing waits for a tool instead.
class ReaderArrival final : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (!active)
            return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<frmMain*>(top))
                describe(*window);
        }
    }
};

} // namespace

void installWindowAccessibility()
{
    static ReaderArrival arrival;
    static const bool installed = [] {
        QAccessible::installActivationObserver(&arrival);
        return true;
    }();
    (void)installed;
}

void describeForReaders(QWidget& window)
{
    if (forms::accessibilityActive())
        describe(window);
}

} // namespace monitor
