// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/menu_table.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <memory>

using namespace platform::menu_detail;

namespace {

// The dividing bar between the columns: a dark and a light line with a pixel of room on
// either side.
constexpr int ColumnBarWidth = 4;
// Menu texts in the size of the forms' "MS Sans Serif" 8.25 pt.
constexpr int MenuFontPixels = 11;

// Where the last popup was on the screen; empty before the first.
QRect g_lastPopupRect;

// Every row and separator at fixed heights, whatever the style and the font would make them.
class MenuStyle final : public QProxyStyle
{
public:
    MenuStyle() = default;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            const bool separator = item && item->menuItemType == QStyleOptionMenuItem::Separator;
            result.setHeight(separator ? platform::MenuSeparatorHeight : platform::MenuRowHeight);
        }
        return result;
    }
};

QStyle* menuStyle()
{
    // Shared by every popup and owned by the application, so it outlives them all.
    static QPointer<MenuStyle> style;
    if (!style) {
        style = new MenuStyle();
        style->setParent(qApp);
    }
    return style;
}

} // namespace

namespace platform::menu_detail {

class TrackedMenu final : public QMenu
{
    Q_DISABLE_COPY_MOVE(TrackedMenu)

public:
    TrackedMenu(HMENU handle, MenuData* data, HWND owner)
        : m_handle(handle)
        , m_data(data)
        , m_owner(owner)
        , m_dc(&m_surface)
    {
        setStyle(menuStyle());
        setFont(forms::menuFont(MenuFontPixels));
        m_data->live = this;
        rebuild();
    }

    ~TrackedMenu() override { m_data->live = nullptr; }

    // Lays the items out again after the list changed.
    void rebuild()
    {
        clear();
        m_actions.assign(m_data->items.size(), nullptr);
        m_leading = leadingColumnSize(m_data->items);
        for (std::size_t i = m_leading; i < m_data->items.size(); ++i) {
            const Item& item = m_data->items[i];
            QAction* action = nullptr;
            if (item.flags & MF_SEPARATOR) {
                action = addSeparator();
            } else {
                action = addAction(QString::fromLatin1(item.text));
                applyFlags(action, item);
            }
            m_actions[i] = action;
        }
        measure();
        resize(sizeHint());
    }

    // Updates one item in place where its kind stays; false when a rebuild is needed.
    bool refresh(std::size_t position)
    {
        if (position < m_leading || position >= m_actions.size() || !m_actions[position])
            return false;
        const Item& item = m_data->items[position];
        QAction* action = m_actions[position];
        if (action->isSeparator() != bool(item.flags & MF_SEPARATOR) || (item.flags & MF_OWNERDRAW))
            return false;
        if (position == m_leading && m_leading > 0 && bool(item.flags & MF_MENUBARBREAK) != m_barAfterLeading)
            return false;
        if (!action->isSeparator()) {
            action->setText(QString::fromLatin1(item.text));
            applyFlags(action, item);
        }
        resize(sizeHint());
        return true;
    }

    UINT commandOf(QAction* action) const
    {
        for (std::size_t i = 0; i < m_actions.size(); ++i) {
            if (m_actions[i] && m_actions[i] == action)
                return m_data->items[i].id;
        }
        return 0;
    }

    // The item's place in this widget's coordinates, or an empty rectangle.
    QRect itemRect(std::size_t position)
    {
        if (position < m_leading && position < m_side.size())
            return m_side[position].translated(innerOrigin());
        if (position < m_actions.size() && m_actions[position])
            return actionGeometry(m_actions[position]);
        return {};
    }

    QPoint screenOrigin() const { return isVisible() ? mapToGlobal(QPoint(0, 0)) : m_plannedPos; }
    void setPlannedPos(QPoint pos) { m_plannedPos = pos; }

    // Asks the owner to paint the owner-drawn items onto a fresh surface.
    void requestDraw()
    {
        const QSize inner = size() - QSize(2 * frameWidth(), 2 * frameWidth());
        if (m_surface.size() != inner.expandedTo(QSize(1, 1)))
            m_surface = QImage(inner.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_surface.fill(Qt::transparent);
        for (std::size_t i = 0; i < m_leading && m_data; ++i) {
            const Item& item = m_data->items[i];
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_MENU;
            dis.itemID = item.id;
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = ownerDrawState(item.flags);
            dis.hwndItem = m_handle;
            dis.hDC = m_dc.hdc();
            const QRect r = m_side[i];
            SetRect(&dis.rcItem, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
            SendMessageA(m_owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        }
        m_drawnSize = size();
        update();
    }

    bool drawnForCurrentSize() const { return m_drawnSize == size(); }
    const QImage& surface() const { return m_surface; }

protected:
    // The desktop may move a popup after it is shown (a panel's strut, a second screen):
    // what counts is where it really is.
    void showEvent(QShowEvent* event) override
    {
        QMenu::showEvent(event);
        rememberPlace();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QMenu::moveEvent(event);
        rememberPlace();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMenu::resizeEvent(event);
        rememberPlace();
    }

    void paintEvent(QPaintEvent* event) override
    {
        QMenu::paintEvent(event);
        if (m_leading == 0)
            return;
        QPainter painter(this);
        const QPoint origin = innerOrigin();
        if (m_barAfterLeading) {
            const int x = origin.x() + m_sideWidth + 1;
            const int bottom = height() - frameWidth() - 1;
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawLine(x, origin.y(), x, bottom);
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(x + 1, origin.y(), x + 1, bottom);
        }
        painter.drawImage(origin, m_surface);
    }

private:
    void rememberPlace()
    {
        if (isVisible())
            g_lastPopupRect = geometry();
    }

    int frameWidth() const { return style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this); }
    QPoint innerOrigin() const { return {frameWidth(), frameWidth()}; }

    static UINT ownerDrawState(UINT flags)
    {
        UINT state = 0;
        if (flags & MF_GRAYED)
            state |= ODS_GRAYED;
        if (flags & MF_DISABLED)
            state |= ODS_DISABLED;
        if (flags & MF_CHECKED)
            state |= ODS_CHECKED;
        return state;
    }

    static void applyFlags(QAction* action, const Item& item)
    {
        action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        // Only a checked item shows a mark; a checkable Qt action would show an empty box.
        const bool checked = item.flags & MF_CHECKED;
        action->setCheckable(checked);
        action->setChecked(checked);
    }

    // The leading column's items, measured by their owner, stacked from the top.
    void measure()
    {
        m_side.clear();
        m_sideWidth = 0;
        int top = 0;
        for (std::size_t i = 0; i < m_leading; ++i) {
            MEASUREITEMSTRUCT mis;
            mis.CtlType = ODT_MENU;
            mis.itemID = m_data->items[i].id;
            mis.itemHeight = platform::MenuRowHeight;
            SendMessageA(m_owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            const int width = static_cast<int>(std::min<UINT>(mis.itemWidth, 0x7FFF)) + platform::OwnerDrawCheckSpace;
            const int height = static_cast<int>(std::min<UINT>(mis.itemHeight, 0x7FFF));
            m_side.emplace_back(0, top, width, height);
            m_sideWidth = std::max(m_sideWidth, width);
            top += height;
        }
        m_barAfterLeading = m_leading > 0 && (m_data->items[m_leading].flags & MF_MENUBARBREAK);
        const int left = m_leading > 0 ? m_sideWidth + (m_barAfterLeading ? ColumnBarWidth : 0) : 0;
        setContentsMargins(left, 0, 0, 0);
        // The leading column is as tall as the menu, so the menu is at least as tall as it.
        setMinimumHeight(m_leading > 0 ? top + 2 * frameWidth() : 0);
    }

    HMENU m_handle = 0;
    MenuData* m_data = nullptr;
    HWND m_owner = 0;
    QImage m_surface{1, 1, QImage::Format_ARGB32_Premultiplied};
    platform::DeviceContext m_dc;
    std::size_t m_leading = 0;
    std::vector<QAction*> m_actions; // by position; nullptr for the leading column
    std::vector<QRect> m_side;       // leading column items, in inner coordinates
    int m_sideWidth = 0;
    bool m_barAfterLeading = false;
    QPoint m_plannedPos;
    QSize m_drawnSize;
};

} // namespace platform::menu_detail

namespace {

// The menu that is open; one at a time.
struct Tracking
{
    HMENU handle = 0;
    TrackedMenu* menu = nullptr;
    std::unique_ptr<MenuData> retired; // destroyed while open: released when it closes
};
Tracking* g_tracking = nullptr;

// Closes the open menu when another window of the program is shown and activated, or
// activated, as a menu of the desktop closes when its owner loses the input.
class ActivationWatcher final : public QObject
{
public:
    explicit ActivationWatcher(QMenu* menu)
        : m_menu(menu)
    {
        qApp->installEventFilter(this);
    }
    ~ActivationWatcher() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(ActivationWatcher)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowActivate)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow() || widget == m_menu)
            return false;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip)
            return false;
        if (event->type() == QEvent::Show && widget->testAttribute(Qt::WA_ShowWithoutActivating))
            return false;
        if (m_menu)
            QMetaObject::invokeMethod(m_menu, &QMenu::close, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QMenu> m_menu;
};

// Where the menu goes: its corner at the point as the flags align it, flipped to the
// other side of the point where it would leave the screen, then kept on the screen.
QPoint placeMenu(QPoint at, QSize size, UINT flags)
{
    int x = at.x();
    int y = at.y();
    if (flags & TPM_CENTERALIGN)
        x -= size.width() / 2;
    else if (flags & TPM_RIGHTALIGN)
        x -= size.width();
    if (flags & TPM_VCENTERALIGN)
        y -= size.height() / 2;
    else if (flags & TPM_BOTTOMALIGN)
        y -= size.height();

    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {x, y};
    const QRect area = screen->availableGeometry();
    if (x + size.width() > area.right() + 1 && !(flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN)))
        x = at.x() - size.width();
    if (y + size.height() > area.bottom() + 1 && !(flags & (TPM_VCENTERALIGN | TPM_BOTTOMALIGN)))
        y = at.y() - size.height();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

BOOL finishChoice(UINT command, UINT flags, HWND owner)
{
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(command);
    if (command == 0)
        return FALSE_;
    SendMessageA(owner, WM_COMMAND, command, 0);
    return TRUE_;
}

platform::MenuChoice& menuChoice()
{
    static platform::MenuChoice choice;
    return choice;
}

} // namespace

namespace platform::menu_detail {

void popupAppended(MenuData& data)
{
    data.live->rebuild();
    data.live->requestDraw();
}

void popupItemChanged(MenuData& data, std::size_t index)
{
    if (!data.live->refresh(index))
        data.live->rebuild();
    if (!data.live->drawnForCurrentSize())
        data.live->requestDraw();
}

bool keepWhileOpen(std::unique_ptr<MenuData>& data)
{
    if (!g_tracking || !data->live)
        return false;
    g_tracking->retired = std::move(data);
    return true;
}

} // namespace platform::menu_detail

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect)
{
    Q_UNUSED(reserved);
    Q_UNUSED(rect);
    MenuData* data = MenuRegistry::instance().find(menu);
    if (!data || !IsWindow(owner) || g_tracking)
        return FALSE_;
    if (const platform::MenuChoice choice = menuChoice())
        return finishChoice(choice(menu, QPoint(x, y)), flags, owner);

    Tracking tracking;
    tracking.handle = menu;
    g_tracking = &tracking;
    const auto restore = qScopeGuard([] { g_tracking = nullptr; });

    auto popup = std::make_unique<TrackedMenu>(menu, data, owner);
    tracking.menu = popup.get();
    const QPoint at = placeMenu(QPoint(x, y), popup->size(), flags);
    popup->setPlannedPos(at);
    popup->requestDraw();

    UINT command = 0;
    {
        ActivationWatcher watcher(popup.get());
        QPointer<TrackedMenu> guard = popup.get();
        QAction* chosen = popup->exec(at);
        if (guard && chosen)
            command = popup->commandOf(chosen);
    }
    popup.reset();
    tracking.retired.reset();
    return finishChoice(command, flags, owner);
}

BOOL EndMenu()
{
    if (!g_tracking || !g_tracking->menu)
        return FALSE_;
    g_tracking->menu->close();
    return TRUE_;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect)
{
    Q_UNUSED(hwnd);
    MenuData* data = MenuRegistry::instance().find(menu);
    if (!data || !data->live || !rect)
        return FALSE_;
    const QRect local = data->live->itemRect(position);
    if (local.isEmpty())
        return FALSE_;
    const QRect r = local.translated(data->live->screenOrigin());
    return SetRect(rect, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

namespace platform {

QMenu* openMenuWidget()
{
    return g_tracking ? g_tracking->menu : nullptr;
}

bool lastPopupRect(RECT* rect)
{
    if (!rect || g_lastPopupRect.isEmpty())
        return false;
    const QRect& r = g_lastPopupRect;
    SetRect(rect, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    return true;
}

const QImage* openMenuOwnerDrawSurface()
{
    return g_tracking && g_tracking->menu ? &g_tracking->menu->surface() : nullptr;
}

MenuChoice setMenuChoice(MenuChoice choice)
{
    MenuChoice previous = std::move(menuChoice());
    menuChoice() = std::move(choice);
    return previous;
}

} // namespace platform
