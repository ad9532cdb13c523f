// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A monitor window on scripted counters, in a temporary current directory with a settings
// file the test writes, on a shared state of the test's own in the host's place.

#include "meters/dial.h"
#include "meters/digital.h"
#include "meters/speedometer.h"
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
#include "support/shared_state.h"
#include "windowset/window_set.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace monitortest {

using testsupport::addressOf;
using testsupport::interfaceIndex;

using Section = std::map<std::string, std::string>;

// The settings of one adapter that a first run writes.
inline Section firstRunSection(int adaptor)
{
    return {{"MaxUploadSpeed", "10"},
            {"MaxDownloadSpeed", "15"},
            {"TotalRecieved", "0"},
            {"TotalSend", "0"},
            {"ShowWindow", "1"},
            {"posX", "500"},
            {"posY", std::to_string(500 + 200 * adaptor)},
            {"Skin", "ANALOGE"}};
}

class MonitorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid()) << "could not make and enter a temporary directory";
        setAdaptorCount(1);
    }

    void TearDown() override
    {
        for (const QPointer<frmMain>& w : m_windows) {
            if (w)
                w->Unload();
        }
        flushDeletes();
        testsupport::resetSharedState(shared);
    }

    // Unloads the windows loaded so far and starts a new set on the shared state, as the
    // host's reload does: the next window loaded is number 1 again.
    void newWindowSet()
    {
        for (const QPointer<frmMain>& w : m_windows) {
            if (w)
                w->Unload();
        }
        shared.reset();
    }
    // The same as the next run of the program: a new set, and no reading of an earlier one
    // to count from.
    void newProgramRun()
    {
        newWindowSet();
        shared.LastReadings.clear();
    }

    void setAdaptorCount(int count) { testsupport::setScriptedAdaptors(source, count); }

    MIB_IFROW& row(int adaptor = 1) { return source.interfaceByIndex(interfaceIndex(adaptor)); }

    // Sets both octet counters of an adapter, as the kernel would have them (its full
    // counters the same).
    void setCounters(std::uint32_t received, std::uint32_t sent, int adaptor = 1)
    {
        source.setFullOctets(interfaceIndex(adaptor), received, sent);
    }
    // Moves the counters on by these many bytes (wrapping as the platform's do).
    void addTraffic(std::uint32_t received, std::uint32_t sent, int adaptor = 1)
    {
        row(adaptor).dwInOctets += received;
        row(adaptor).dwOutOctets += sent;
    }

    void writeSection(int adaptor, const Section& keys)
    {
        for (const auto& [key, value] : keys)
            modINI::SaveAdaptorSetting(static_cast<std::int16_t>(adaptor), QString::fromStdString(key),
                                       QString::fromStdString(value));
    }
    QString setting(int adaptor, const char* key) const
    {
        return modINI::GetIniValue(modINI::SettingsFilePath(), modINI::AdaptorSectionName(std::int16_t(adaptor)),
                                   QString::fromLatin1(key), QStringLiteral("?"));
    }
    QByteArray settingsFile() const
    {
        QFile file(modINI::SettingsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A loaded window, its questions to the host counted; the toolkit deletes it after its
    // unload.
    frmMain* loadWindow()
    {
        auto* w = new frmMain(shared, sampler, dial, clock);
        QObject::connect(w, &frmMain::reloadRequested, [this] { ++reloads; });
        QObject::connect(w, &frmMain::menuAtCursorRequested, [this] { ++menuRequests; });
        m_windows.emplace_back(w);
        w->Load();
        return w;
    }
    // The first window with its first-run settings (changed by `changes`).
    frmMain* loadWithSettings(const Section& changes = {})
    {
        Section keys = firstRunSection(1);
        for (const auto& [key, value] : changes)
            keys[key] = value;
        writeSection(1, keys);
        return loadWindow();
    }

    // A tick of the set: the host's tmrCount runs out.
    void tick() { testsupport::tickOf(sampler); }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    template <class T> static T& control(frmMain& w, const char* name)
    {
        // A panel's controls are there once it has opened.
        T* found = w.findChild<T*>(QString::fromLatin1(name));
        if (!found)
            throw std::runtime_error(std::string("no control ") + name);
        return *found;
    }
    static forms::Label& label(frmMain& w, const char* name) { return control<forms::Label>(w, name); }
    static ctlSpeedometer& downloader(frmMain& w) { return control<ctlSpeedometer>(w, "ctlDownloader"); }
    static ctlSpeedometer& uploader(frmMain& w) { return control<ctlSpeedometer>(w, "ctlUploader"); }
    static ctlDigital& ledDownload(frmMain& w) { return control<ctlDigital>(w, "ctlDigDNL"); }
    static ctlDigital& ledUpload(frmMain& w) { return control<ctlDigital>(w, "ctlDigUPL"); }

    testsupport::TemporaryCurrentDir m_dir;
    forms::MsgBoxRecorder boxes;
    ScriptedNetworkSource source;
    // The host's one tick for the test's windows.
    Sampler sampler{source};
    // Every tick comes 500 ms after the one before unless a test says otherwise.
    SteppingClock clock;
    // What the host would hold; a window set of one test.
    WindowSet shared;
    meters::Dial dial;
    int reloads = 0;
    int menuRequests = 0;

private:
    std::vector<QPointer<frmMain>> m_windows;
};

} // namespace monitortest
