// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives an open popup menu from inside its nested loop, as a user at the keyboard would.

#include "platform/menus.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

inline void pressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Runs step on the open popup once it is on screen; gives up (closing any menu) after a
// bounded number of polls, so that a failing test cannot hang.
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
        } else if (++*polls > 500) {
            timer->stop();
            timer->deleteLater();
            EndMenu();
        }
    });
    timer->start(5);
}

// Chooses the open menu's item with this command (a row of the text column); Escape when
// there is none.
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

} // namespace testsupport
