// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/frm_about.h"

#include "settings/ini.h"
#include "tray/mod_start.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>

namespace {

using forms::makeLabel;

// Builds a small fixed dialog from four labels and keeps it reachable through one shared holder.
// The constructor sets sizes, fonts and fixed texts; Form_Load() adds the title and version text
// and centres the form, and Escape unloads it. Measures are in twips, 1440 to the inch, so at 96
// dpi the width of 4680 is 312 pixels.
constexpr int AboutWidth = 4680;
constexpr int AboutHeight = 3195;

const QString AboutCaption = QStringLiteral("About Kelparo ....By Quorrin");
const QString WhatItDoes
    = QStringLiteral("Measure the speed of your network connection by analoge/digital meters.      "
                     "Look at the information about your connection..");
const QString Questions = QStringLiteral("Questions ?");

// A local static is built at the first call, not during program start-up, when no QGuiApplication
// exists yet.
forms::NamedForm<frmAbout>& named()
{
    static forms::NamedForm<frmAbout> form;
    return form;
}

} // namespace

frmAbout::frmAbout()
    : forms::Form(forms::FormBorder::FixedDialog)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowIcon(QIcon(forms::SharedPicture(QStringLiteral(":/kelparo.png"))));
    setWidth(AboutWidth);
    setHeight(AboutHeight);

    lblVersion = makeLabel(this, "lblVersion", {}, 120, 60, 4395, 495);
    lblVersion->setAlignment(forms::Alignment::Center);
    lblVersion->setTransparent(true);
    lblVersion->setForeColor(forms::RGB(255, 0, 0));
    lblVersion->setFont(forms::Font(QStringLiteral("Comic Sans MS"), 21.75, true));

    Label1 = makeLabel(this, "Label1", WhatItDoes, 1200, 720, 2535, 795);
    // Our stand-in for the default face runs wider than the one this box was laid out
    // for; narrowed a little, the text fits its four lines again.
    Label1->setFont(forms::Font(QStringLiteral("MS Sans Serif"), 8.25, false, QFont::SemiCondensed));

    Label2 = makeLabel(this, "Label2", Questions, 1200, 1560, 1515, 255);
    Label2->setForeColor(forms::RGB(0, 0, 192)); // &H00C00000& is blue, stored as BGR
    // Blue does not show on a dark desktop's face colour.
    Label2->setBackColor(forms::readableBackgroundFor({Label2->ForeColor()}, Label2->BackColor()));

    Label3 = makeLabel(this, "Label3", QLatin1String(modINI::ContactEmail), 1560, 1920, 1755, 195);
    Label3->setAlignment(forms::Alignment::Center);
    Label3->setFont(forms::Font(QStringLiteral("MS Sans Serif"), 8.25, true));
    Label3->setAutoSize(true);

    forms::lowerLightweightControls(*this);
}

void frmAbout::Form_Load()
{
    setCaption(AboutCaption);
    lblVersion->setCaption(modStart::AppTitle);

    // Centred on the screen, frame included.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out task bars and carries the screen's own offset, so the
        // result also holds where the area does not start at 0,0.
        const QRect area = screen->availableGeometry();
        // In a 1920 by 1040 area at the origin the centre is (959, 519); a form of 312 by 213
        // pixels moves to (803, 413).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void frmAbout::keyPressEvent(QKeyEvent* event)
{
    // Escape closes it, as it closes any dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The key is used up here and not passed to the base class; Escape with a modifier does go
        // there.
        Unload();
        return;
    }
    forms::Form::keyPressEvent(event);
}

frmAbout& frmAboutForm()
{
    return named()();
}

// Asks the holder only for a form that is already there, so checking for the box does not create
// it.
frmAbout* existingFrmAbout()
{
    return named().existing();
}
