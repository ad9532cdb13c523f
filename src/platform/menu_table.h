// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process's table of menus behind their handles, shared by the calls that build the
// menus (menu_table.cpp) and the popup that shows one (menu_popup.cpp).

#include "platform/menus.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <vector>

namespace platform::menu_detail {

constexpr HMENU FirstMenuHandle = 0x20000001;

struct Item
{
    UINT flags = 0;
    UINT id = 0;
    QByteArray text;
};

class TrackedMenu;

struct MenuData
{
    std::vector<Item> items;
    TrackedMenu* live = nullptr; // the popup showing it, while it is open
};

bool isColumnBreak(UINT flags);
// Items before the first column break that are all owner-drawn make the leading column.
std::size_t leadingColumnSize(const std::vector<Item>& items);

// The one table of menus of the process.
class MenuRegistry final
{
public:
    static MenuRegistry& instance()
    {
        static MenuRegistry registry;
        return registry;
    }

    HMENU create()
    {
        const HMENU handle = m_next++;
        m_menus.emplace(handle, std::make_unique<MenuData>());
        return handle;
    }

    MenuData* find(HMENU handle)
    {
        auto it = m_menus.find(handle);
        return it == m_menus.end() ? nullptr : it->second.get();
    }

    std::unique_ptr<MenuData> take(HMENU handle)
    {
        auto it = m_menus.find(handle);
        if (it == m_menus.end())
            return nullptr;
        std::unique_ptr<MenuData> data = std::move(it->second);
        m_menus.erase(it);
        return data;
    }

private:
    std::map<HMENU, std::unique_ptr<MenuData>> m_menus;
    HMENU m_next = FirstMenuHandle;
};

// What the popup of a menu that is open does when the menu changes under it.
// Items were appended: it lays them out again and has the owner draw its items.
void popupAppended(MenuData& data);
// The item at index changed.
void popupItemChanged(MenuData& data, std::size_t index);
// A menu destroyed while its popup is open keeps its data until the popup closes; false
// where it is not the one open.
bool keepWhileOpen(std::unique_ptr<MenuData>& data);

} // namespace platform::menu_detail
