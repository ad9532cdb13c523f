// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/exported_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

std::vector<MenuItemInfo> shownItems(HMENU menu)
{
    std::vector<MenuItemInfo> items = menuItems(menu);
    std::erase_if(items, [](const MenuItemInfo& item) { return bool(item.flags & MF_OWNERDRAW); });
    return items;
}

// What an item can change in place. A host keeps the properties it was once told of
// until it is told new values, and Qt never tells it that one has gone: an item that
// loses its check mark would keep an empty check box there. Such an item is a new one.
ExportedMenu::Kind kindOf(const MenuItemInfo& item)
{
    if (item.flags & MF_SEPARATOR)
        return ExportedMenu::Kind::Separator;
    return (item.flags & MF_CHECKED) ? ExportedMenu::Kind::Checked : ExportedMenu::Kind::Text;
}

void applyItem(QAction* action, const MenuItemInfo& item)
{
    // Each setter tells the host only of a real change.
    action->setText(item.text);
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    const bool checked = item.flags & MF_CHECKED;
    action->setCheckable(checked);
    action->setChecked(checked);
}

} // namespace

ExportedMenu::ExportedMenu(IconMenu source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_menu(new QMenu)
{
    // A widget has to go before the application does; the icon this hangs on may not.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete m_menu.data(); });
    connect(m_menu.data(), &QMenu::aboutToShow, this, [this] {
        if (m_source.aboutToShow)
            m_source.aboutToShow();
        sync();
    });
    onMenusChanged(this, [this] { sync(); });
    sync();
}

ExportedMenu::~ExportedMenu()
{
    delete m_menu.data();
}

void ExportedMenu::sync()
{
    if (!m_menu)
        return;
    const std::vector<MenuItemInfo> items = shownItems(m_source.menu ? m_source.menu() : HMENU{0});
    const bool sameKinds = items.size() == m_entries.size()
        && std::equal(items.begin(), items.end(), m_entries.begin(), [](const MenuItemInfo& item, const Entry& entry) {
                               return item.id == entry.id && kindOf(item) == entry.kind;
                           });
    if (!sameKinds) {
        rebuild(items);
        return;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (m_entries[i].kind != Kind::Separator)
            applyItem(m_entries[i].action, items[i]);
    }
}

void ExportedMenu::rebuild(const std::vector<MenuItemInfo>& items)
{
    m_menu->clear();
    m_entries.clear();
    for (const MenuItemInfo& item : items) {
        Entry entry{item.id, kindOf(item), nullptr};
        if (entry.kind == Kind::Separator) {
            entry.action = m_menu->addSeparator();
        } else {
            entry.action = m_menu->addAction(item.text);
            applyItem(entry.action, item);
            const UINT id = item.id;
            connect(entry.action, &QAction::triggered, this, [this, id] { choose(id); });
        }
        m_entries.push_back(entry);
    }
}

void ExportedMenu::choose(UINT id)
{
    // Carried out after the host's call has been answered, as a click on the icon is; the
    // command may well take the icon, and this menu with it, away.
    std::function<void(UINT)> chosen = m_source.chosen;
    const QPointer<ExportedMenu> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, chosen, id] {
            if (chosen)
                chosen(id);
            // A chosen checkable action has toggled itself: the menu says what holds now.
            if (self)
                self->sync();
        },
        Qt::QueuedConnection);
}

} // namespace platform
