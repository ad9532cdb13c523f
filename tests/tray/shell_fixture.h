// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tray shell started on scripted adapters, in a temporary current directory, with a
// test tray, a cursor the test places and message boxes answered at once. Everything the
// shell leaves behind in the shared state is cleared afterwards.

#include "monitor/frm_main.h"
#include "platform/forms.h"
#include "platform/gdi.h"
#include "platform/menus.h"
#include "platform/shell.h"
#include "platform/windows.h"
#include "settings/ini.h"
#include "support/artifacts.h"
#include "support/current_dir.h"
#include "support/fakes/cursor_override.h"
#include "support/fakes/menu_chooser.h"
#include "support/fakes/msgbox_recorder.h"
#include "support/fakes/scripted_network_source.h"
#include "support/fakes/test_tray.h"
#include "support/menu_driver.h"
#include "support/scripted_adaptors.h"
#include "support/shell_state.h"
#include "tray/frm_about.h"
#include "tray/frm_menu.h"
#include "tray/frm_pop.h"
#include "tray/hook.h"
#include "tray/mod_start.h"
#include "tray/shell_state.h"
#include "tray/sys_tray_menu.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace traytest {

using testsupport::addressOf;
using testsupport::interfaceIndex;

// Counts the times a form of this name is shown, anywhere in the program.
class ShowCounter final : public QObject
{
public:
    explicit ShowCounter(QString name)
        : m_name(std::move(name))
    {
        qApp->installEventFilter(this);
    }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(ShowCounter)

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == m_name)
            ++count;
        return false;
    }

private:
    QString m_name;
};

using testsupport::chooseInOpenMenu;
using testsupport::pressKey;
using testsupport::whenMenuOpen;

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid()) << "could not make and enter a temporary directory";
        setAdaptorCount(2);
    }

    void TearDown() override
    {
        if (frmAbout* about = existingFrmAbout())
            about->Unload();
        if (frmMenu* host = existingFrmMenu()) {
            if (host->sharedState().TrayMenuHandle != 0)
                modHook::UnhookMenuWindow();
            host->Unload();
        }
        // The host goes with its state; what a test built on it beside the host's own
        // menu goes first.
        if (m_host)
            testsupport::resetSharedState(m_host->sharedState());
        flushDeletes();
        forms::deleteAllForms();
        flushDeletes();
    }

    void setAdaptorCount(int count) { testsupport::setScriptedAdaptors(source, count); }

    // The first-run file, written before start-up without its notice, then changed.
    void writeSettings(int adaptor, const char* key, const char* value)
    {
        if (!QFile::exists(modINI::SettingsFilePath())) {
            forms::MsgBoxRecorder quiet;
            modINI::CreateDefaultSettings();
        }
        modINI::SaveAdaptorSetting(static_cast<std::int16_t>(adaptor), QString::fromLatin1(key),
                                   QString::fromLatin1(value));
    }
    QString setting(int adaptor, const char* key) const
    {
        return modINI::GetIniValue(modINI::SettingsFilePath(), modINI::AdaptorSectionName(std::int16_t(adaptor)),
                                   QString::fromLatin1(key), QStringLiteral("?"));
    }

    frmMenu& start()
    {
        modStart::Main(source);
        frmMenu* host = existingFrmMenu();
        if (!host)
            throw std::runtime_error("the host did not load");
        m_host = host;
        return *host;
    }

    // The state of the host that start() made; it lasts until the host is deleted, so
    // also after an Exit in the test.
    ShellState& shared() const
    {
        if (!m_host)
            throw std::runtime_error("no host");
        return m_host->sharedState();
    }

    frmMain* window(int n) const
    {
        const auto& windows = shared().AdaptorWindows;
        if (n < 1 || static_cast<std::size_t>(n) >= windows.size())
            return nullptr;
        return windows[static_cast<std::size_t>(n)].data();
    }
    std::vector<platform::MenuItemInfo> menu() const { return platform::menuItems(shared().TrayMenuHandle); }
    platform::MenuItemInfo item(UINT command) const
    {
        for (const platform::MenuItemInfo& i : menu()) {
            if (i.id == command && !(i.flags & MF_SEPARATOR))
                return i;
        }
        return {-1, 0, 0, QStringLiteral("<none>")};
    }

    // The tray's left button on our icon; the menu then opens and is answered by `choose`.
    void clickIcon(frmMenu& host, UINT command, UINT mouseMessage = WM_LBUTTONDOWN)
    {
        platform::MenuChooser chooser([command](HMENU, QPoint) { return command; });
        tray.click(host.picture1Handle(), 1, mouseMessage);
    }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    testsupport::TemporaryCurrentDir m_dir;
    forms::MsgBoxRecorder boxes;
    ScriptedNetworkSource source;
    platform::TestTray tray;
    platform::CursorOverride cursor{QPoint(600, 400)};
    QPointer<frmMenu> m_host;
};

} // namespace traytest
