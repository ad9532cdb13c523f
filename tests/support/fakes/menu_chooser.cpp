// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fakes/menu_chooser.h"

namespace platform {

// Routes menu choices to choose() while the object lives, then puts the earlier choice handler
// back, so nested choosers must end in reverse order.
MenuChooser::MenuChooser(Choose choose)
    : m_choose(std::move(choose))
    , m_outer(setMenuChoice([this](HMENU menu, QPoint at) { return this->choose(menu, at); }))
{
}

MenuChooser::~MenuChooser()
{
    setMenuChoice(std::move(m_outer));
}

UINT MenuChooser::choose(HMENU menu, QPoint at)
{
    // Counted before the callback runs, so calls() read inside it includes the current menu.
    ++m_calls;
    return m_choose ? m_choose(menu, at) : 0;
}

} // namespace platform
