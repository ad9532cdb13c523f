// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/menu_table.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <functional>

using namespace platform::menu_detail;

namespace platform::menu_detail {

// Holds the calls that create, edit, list and destroy menus, all working on the one registry. An
// edit finds its menu by handle, refuses what doesn't fit, changes the item list, then tells the
// popup if the menu is open, and last posts a change notice. Notices run later from the event
// loop, so a run of edits reaches the listeners once, with the lists already complete.
bool isColumnBreak(UINT flags)
{
    return flags & (MF_MENUBARBREAK | MF_MENUBREAK);
}

// Flags of owner-draw, owner-draw, then a text item with a break give 2. A plain item before the
// break gives 0, and so does a list with no break.
std::size_t leadingColumnSize(const std::vector<Item>& items)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (isColumnBreak(items[i].flags))
            return i;
        if (!(items[i].flags & MF_OWNERDRAW))
            return 0;
    }
    return 0;
}

} // namespace platform::menu_detail

namespace {

struct ChangeListener
{
    // Turns null when the object is destroyed, which is how a listener expires.
    QPointer<QObject> context;
    std::function<void()> changed;
};

std::vector<ChangeListener>& changeListeners()
{
    static std::vector<ChangeListener> listeners;
    return listeners;
}

bool g_changeNoticePosted = false;

// A menu is built item by item: the listeners hear of the finished menu, once.
void noteMenuChange()
{
    std::vector<ChangeListener>& listeners = changeListeners();
    // Listeners whose context is gone are dropped here, so a table of dead ones posts nothing.
    std::erase_if(listeners, [](const ChangeListener& listener) { return !listener.context; });
    if (listeners.empty() || g_changeNoticePosted || !QCoreApplication::instance())
        return;
    g_changeNoticePosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            // Cleared before the listeners run, so that a menu changed by one of them posts a new
            // notice.
            g_changeNoticePosted = false;
            // A copy: a listener may add or drop listeners.
            const std::vector<ChangeListener> now = changeListeners();
            for (const ChangeListener& listener : now) {
                // Checked again for each, since an earlier listener may have destroyed this
                // context.
                if (listener.context)
                    listener.changed();
            }
        },
        Qt::QueuedConnection);
}

} // namespace

HMENU CreatePopupMenu()
{
    return MenuRegistry::instance().create();
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text)
{
    MenuData* data = MenuRegistry::instance().find(menu);
    if (!data)
        return FALSE_;
    if (flags & MF_OWNERDRAW) {
        const bool allOwnerDrawn = std::all_of(data->items.begin(), data->items.end(),
                                               [](const Item& item) { return item.flags & MF_OWNERDRAW; });
        // An owner-drawn item may only extend an unbroken run from the start, and may carry a
        // break only as the very first item.
        if (!allOwnerDrawn || (isColumnBreak(flags) && !data->items.empty()))
            return FALSE_;
    }
    Item item{flags, static_cast<UINT>(id), {}};
    if (!(flags & (MF_SEPARATOR | MF_OWNERDRAW)) && text)
        item.text = QByteArray(text);
    data->items.push_back(std::move(item));
    if (data->live)
        popupAppended(*data);
    noteMenuChange();
    return TRUE_;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text)
{
    MenuData* data = MenuRegistry::instance().find(menu);
    if (!data)
        return FALSE_;
    // The size stands for "not found"; a failed search also ends there, so one check covers it and
    // a position out of range.
    std::size_t index = data->items.size();
    if (flags & MF_BYPOSITION) {
        index = position;
    } else {
        const auto it = std::find_if(data->items.begin(), data->items.end(),
                                     [position](const Item& item) { return item.id == position; });
        index = static_cast<std::size_t>(it - data->items.begin());
    }
    if (index >= data->items.size())
        return FALSE_;
    Item& item = data->items[index];
    // MF_BYPOSITION only says how to find the item and isn't part of its state.
    item.flags = flags & ~MF_BYPOSITION;
    item.id = static_cast<UINT>(id);
    item.text = (!(item.flags & (MF_SEPARATOR | MF_OWNERDRAW)) && text) ? QByteArray(text) : QByteArray();
    if (data->live)
        popupItemChanged(*data, index);
    noteMenuChange();
    return TRUE_;
}

BOOL DestroyMenu(HMENU menu)
{
    std::unique_ptr<MenuData> data = MenuRegistry::instance().take(menu);
    if (!data)
        return FALSE_;
    // Data not handed over to the open popup is freed on return.
    keepWhileOpen(data);
    noteMenuChange();
    return TRUE_;
}

namespace platform {

std::vector<MenuItemInfo> menuItems(HMENU menu)
{
    std::vector<MenuItemInfo> result;
    const MenuData* data = MenuRegistry::instance().find(menu);
    if (!data)
        return result;
    int position = 0;
    for (const Item& item : data->items)
        result.push_back({position++, item.id, item.flags, QString::fromLatin1(item.text)});
    return result;
}

bool isMenu(HMENU menu)
{
    return MenuRegistry::instance().find(menu) != nullptr;
}

void onMenusChanged(QObject* context, std::function<void()> changed)
{
    if (context && changed)
        changeListeners().push_back({context, std::move(changed)});
}

} // namespace platform
