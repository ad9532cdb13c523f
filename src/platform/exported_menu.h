// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An icon's menu as a QMenu, for a tray host that draws the menu itself: Qt exports a
// StatusNotifierItem's context menu on the session bus (com.canonical.dbusmenu) and the
// host builds its own popup from that, keeping it in step with every change Qt signals.
//
// The QMenu mirrors the menu IconMenu::menu names, item by item: a text item becomes an
// action with the same text, enabled unless grayed or disabled, checkable only while it
// has a check mark (a checkable action without one would show an empty box where the menu
// shows nothing); separators stay separators; owner-drawn items are left out. Changes to
// the menus are followed from the event loop, in place while the items keep their kinds
// (text, checked text, separator) and commands, by a rebuild otherwise.

#include "platform/menus.h"
#include "platform/shell.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <vector>

class QAction;

namespace platform {

class ExportedMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportedMenu)

public:
    explicit ExportedMenu(IconMenu source, QObject* parent = nullptr);
    ~ExportedMenu() override;

    // nullptr once the application has begun to quit.
    QMenu* menu() const { return m_menu.data(); }
    // Reads the menu again now.
    void sync();

    enum class Kind { Text, Checked, Separator };

private:
    struct Entry
    {
        UINT id = 0;
        Kind kind = Kind::Text;
        QAction* action = nullptr;
    };

    void rebuild(const std::vector<MenuItemInfo>& items);
    void choose(UINT id);

    IconMenu m_source;
    QPointer<QMenu> m_menu;
    std::vector<Entry> m_entries;
};

} // namespace platform
