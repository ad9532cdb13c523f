// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every form a user sees, in each of its states: a monitor window on a scripted machine
// with long numbers in every field (speedometers and LED bars, each with its detail panel
// and its scale panel open), and the About box. For checks that must see every label.
// Needs the toolkit up and links the monitor and tray libraries.

#include "meters/dial.h"
#include "monitor/frm_main.h"
#include "monitor/sampler.h"
#include "platform/forms.h"
#include "settings/ini.h"
#include "support/current_dir.h"
#include "support/fakes/msgbox_recorder.h"
#include "support/fakes/scripted_network_source.h"
#include "support/fakes/stepping_clock.h"
#include "support/run_out.h"
#include "support/scripted_adaptors.h"
#include "support/shell_state.h"
#include "tray/frm_about.h"
#include "tray/mod_start.h"
#include "tray/shell_state.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <functional>

namespace testsupport {

// visit(state, form) for each state, the form shown as it stands then; false when a form
// could not be made (with the reason in `why`).
inline bool tourForms(const std::function<void(const QString& state, QWidget& form)>& visit, QString* why = nullptr)
{
    TemporaryCurrentDir dir;
    if (!dir.isValid()) {
        if (why)
            *why = QStringLiteral("could not make and enter a temporary directory");
        return false;
    }
    forms::MsgBoxRecorder boxes;
    ScriptedNetworkSource source;
    Sampler sampler(source);
    SteppingClock clock;
    ShellState shared;
    meters::Dial dial;
    setScriptedAdaptors(source, 1);
    // The widest numbers each field shows on a first run: a gigabit link, counters of nine
    // and ten digits, and full scales whose quarters have a decimal.
    source.interfaceByIndex(interfaceIndex(1)).dwSpeed = 1000000000;
    source.setFullOctets(interfaceIndex(1), 743058635, 2147483000);
    const struct
    {
        const char* key;
        const char* value;
    } settings[] = {{"MaxUploadSpeed", "10"}, {"MaxDownloadSpeed", "15"}, {"TotalRecieved", "0"},
                    {"TotalSend", "0"},       {"ShowWindow", "1"},        {"posX", "500"},
                    {"posY", "700"},          {"Skin", "ANALOGE"}};
    for (const auto& s : settings)
        modINI::SaveAdaptorSetting(1, QString::fromLatin1(s.key), QString::fromLatin1(s.value));

    QPointer<frmMain> w = new frmMain(shared, sampler, dial, clock);
    w->Load();
    const auto tick = [&](std::uint32_t received, std::uint32_t sent) {
        MIB_IFROW& row = source.interfaceByIndex(interfaceIndex(1));
        row.dwInOctets += received;
        row.dwOutOctets += sent;
        testsupport::tickOf(sampler);
    };
    tick(0, 0);
    tick(640000, 250000);
    tick(700000, 310000);
    const auto look = [&](const char* state) {
        if (!w)
            return false;
        QCoreApplication::processEvents();
        visit(QString::fromLatin1(state), *w);
        return true;
    };
    bool whole = look("speedometers");
    w->View_more_Click();
    whole = whole && look("speedometers, details");
    w->ScaleSettings_Click();
    whole = whole && look("speedometers, scale");
    w->ScaleSettings_Click();
    w->ShowAnalog_Digital(-1);
    tick(650000, 280000);
    whole = whole && look("LED bars");
    w->View_more_Click();
    whole = whole && look("LED bars, details");
    w->ScaleSettings_Click();
    whole = whole && look("LED bars, scale");
    if (w)
        w->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    resetSharedState(shared);
    if (!whole) {
        if (why)
            *why = QStringLiteral("the monitor window unloaded itself");
        return false;
    }

    if (modStart::AppTitle.isEmpty())
        modStart::AppTitle = modStart::InitialAppTitle;
    frmAbout& about = frmAboutForm();
    about.Show();
    QCoreApplication::processEvents();
    visit(QStringLiteral("About"), about);
    about.Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

} // namespace testsupport
