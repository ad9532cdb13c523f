// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hidden tray host: it owns the tray icon and the window set, receives the tray's
// callbacks on Picture1, and closes a popup menu the user has left (tmrPopup).

#include "meters/dial.h"
#include "monitor/sampler.h"
#include "platform/forms.h"
#include "platform/win_types.h"
#include "tray/shell_state.h"

#include <memory>

class NetworkSource;
class frmMain;

namespace platform {
class DeviceContext;
class IconHandle;
} // namespace platform

class frmMenu final : public forms::Form
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMenu)

public:
    // The source is what the host counts adapters on and what its monitor windows read;
    // it must outlive the host.
    explicit frmMenu(NetworkSource& source);
    ~frmMenu() override;

    void CreateIcon();
    void DeleteIcon();
    // Unloads the window set, puts the icon in again and builds a fresh set and menu.
    void ReloadMe();
    // The tray menu at the cursor, as a monitor window's right click or a second start
    // asks for it; ignored while the host is unloading.
    void ShowMenuAtCursor();

    // The window set and the menu state, which the host's monitor windows share.
    ShellState& sharedState() { return m_shared; }
    const ShellState& sharedState() const { return m_shared; }

    HWND hWnd() const;
    // The owner of the tray icon.
    HWND picture1Handle() const;
    forms::Timer& tmrPopup() { return *m_tmrPopup; }
    forms::PictureBox& Picture1() { return *m_Picture1; }

    // The persistent surface the sidebar's caption strip is drawn on, grown on demand so
    // that the longest strip fits.
    HDC surfaceDC() const;
    void ensureSurfaceSize(int width, int height);

    // The events, public so that tests can raise them.
    void Picture1_MouseMove(qint16& Button, qint16& Shift, float& X, float& Y);
    void tmrPopup_Timer();

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    void LoadAdaptorWindows();
    frmMain* makeWindow();
    void unloadWindowSet();
    void dismissOpenMenu();

    ShellState m_shared;
    NetworkSource& m_source;
    // The one dial every window's speedometers show.
    meters::Dial m_dial;
    // The one tick of the window set, and its one read of the tables; a child of the host,
    // as its other timers are.
    Sampler m_sampler;
    forms::Timer* m_tmrPopup = nullptr;
    forms::PictureBox* m_Picture1 = nullptr;
    std::unique_ptr<platform::IconHandle> m_icon;
    std::unique_ptr<platform::DeviceContext> m_surfaceDC;
    // A reload asked for while the window set is being built runs after it.
    bool m_building = false;
    bool m_reloadPending = false;
};

// The host by its name: made at the first ask, on the source given then.
frmMenu& frmMenuForm(NetworkSource& source);
frmMenu* existingFrmMenu();
