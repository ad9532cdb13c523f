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
#include "tray/frm_about.h"
#include "tray/frm_menu.h"
#include "tray/frm_pop.h"
#include "tray/hook.h"
#include "tray/mod_start.h"
#include "tray/shell_state.h"
#include "tray/sys_tray_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace traytest {

// Adapter n is interface 10 + n with the address 198.51.100.(10 + n).
inline DWORD interfaceIndex(int adaptor)
{
    return static_cast<DWORD>(10 + adaptor);
}
inline QString addressOf(int adaptor)
{
    return QStringLiteral("198.51.100.%1").arg(10 + adaptor);
}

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

inline void pressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Runs step on the open popup once it is on screen; closes any menu after a bounded
// number of polls, so that a failing test cannot hang.
inline void whenMenuOpen(std::function<void(QMenu*)> step)
{
    auto* timer = new QTimer(qApp);
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, polls, step] {
        QMenu* menu = platform::openMenuWidget();
        if (menu && menu->isVisible()) {
            timer->stop();
            timer->deleteLater();
            step(menu);
        } else if (++*polls > 400) {
            timer->stop();
            timer->deleteLater();
            EndMenu();
        }
    });
    timer->start(5);
}

// Chooses the open menu's item with this command (a row of the second column).
inline void chooseInOpenMenu(QMenu* menu, HMENU handle, UINT command)
{
    const std::vector<platform::MenuItemInfo> items = platform::menuItems(handle);
    QString text;
    for (const platform::MenuItemInfo& item : items) {
        if (item.id == command && !(item.flags & MF_SEPARATOR))
            text = item.text;
    }
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->text() == text) {
            menu->setActiveAction(action);
            pressKey(menu, Qt::Key_Return);
            return;
        }
    }
    pressKey(menu, Qt::Key_Escape);
}

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid()) << "could not make and enter a temporary directory";
        resetSharedState();
        setAdaptorCount(2);
    }

    void TearDown() override
    {
        if (frmAbout* about = existingFrmAbout())
            about->Unload();
        if (frmMenu* host = existingFrmMenu()) {
            if (ModSysTrayMenu::TrayMenuHandle != 0)
                modHook::UnhookMenuWindow();
            host->Unload();
        }
        flushDeletes();
        forms::deleteAllForms();
        flushDeletes();
        resetSharedState();
    }

    static void resetSharedState()
    {
        modInfoAdaptor::LoadedWindowCount = 0;
        modInfoAdaptor::ShownWindowCount = 0;
        modInfoAdaptor::AdaptorWindows.assign(1, nullptr);
        modInfoAdaptor::AdaptorCount = 0;
        ModSysTrayMenu::DigitalModeFlags.fill(false);
        ModSysTrayMenu::ModeMenuTexts.fill(QString());
        if (ModSysTrayMenu::TrayMenuHandle != 0)
            DestroyMenu(ModSysTrayMenu::TrayMenuHandle);
        ModSysTrayMenu::TrayMenuHandle = 0;
        ModSysTrayMenu::PopupPoint = {};
        ModSysTrayMenu::SidebarLength = 0;
        ModSysTrayMenu::SidebarRect = {};
        frmMenuLink::setReloadRequest({});
        frmMenuLink::setMenuRequest({});
    }

    // Adapters 1..count, each on an Ethernet interface of its own with one address.
    void setAdaptorCount(int count)
    {
        std::vector<MIB_IPADDRROW> addresses;
        std::vector<MIB_IFROW> interfaces;
        for (int n = 1; n <= count; ++n) {
            addresses.push_back(ScriptedNetworkSource::addressRow(addressOf(n).toStdString(), interfaceIndex(n)));
            interfaces.push_back(ScriptedNetworkSource::interfaceRow(interfaceIndex(n)));
        }
        source.setAddressRows(addresses);
        source.setInterfaceRows(interfaces);
    }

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
        return *host;
    }

    static frmMain* window(int n)
    {
        if (n < 1 || static_cast<std::size_t>(n) >= modInfoAdaptor::AdaptorWindows.size())
            return nullptr;
        return modInfoAdaptor::AdaptorWindows[static_cast<std::size_t>(n)].data();
    }
    static std::vector<platform::MenuItemInfo> menu() { return platform::menuItems(ModSysTrayMenu::TrayMenuHandle); }
    static platform::MenuItemInfo item(UINT command)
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
};

} // namespace traytest
