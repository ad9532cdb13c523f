// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Popup menus answered by the test instead of the user.

#include "platform/menus.h"

#include <QPoint>

#include <functional>

namespace platform {

// While one lives, TrackPopupMenu opens no popup: it asks the chooser for the command
// (0 for none) and returns it as the menu would have. The chooser sees the menu's
// handle and the point it was asked to open at. They nest; the innermost one wins.
class MenuChooser final
{
public:
    using Choose = std::function<UINT(HMENU menu, QPoint at)>;
    explicit MenuChooser(Choose choose);
    ~MenuChooser();
    MenuChooser(const MenuChooser&) = delete;
    MenuChooser& operator=(const MenuChooser&) = delete;

    UINT choose(HMENU menu, QPoint at);
    int calls() const { return m_calls; }

private:
    Choose m_choose;
    int m_calls = 0;
    MenuChoice m_outer;
};

} // namespace platform
