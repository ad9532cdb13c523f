// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/panel_style.h"

#include <QPainter>
#include <QStyleOptionFrame>

namespace meters {

void PanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    // Copied only where a copy lands as the panel itself would: moved, not scaled, and
    // blended as it is drawn; never under the pointer or with the focus, which a style may
    // animate.
    if (element != PE_PanelLineEdit || !frame || (frame->state & (State_HasFocus | State_MouseOver))
        || painter->deviceTransform().type() > QTransform::TxTranslate
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0
        || frame->rect.isEmpty()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const Look look{
        frame->rect.size(),  static_cast<int>(frame->state),    frame->palette.cacheKey(),         frame->lineWidth,
        frame->midLineWidth, static_cast<int>(frame->features), static_cast<int>(frame->direction)};
    if (m_panel.isNull() || !(look == m_look)) {
        QPixmap panel(frame->rect.size());
        panel.fill(Qt::transparent);
        QStyleOptionFrame atOrigin = *frame;
        atOrigin.rect.moveTopLeft(QPoint(0, 0));
        QPainter panelPainter(&panel);
        QProxyStyle::drawPrimitive(element, &atOrigin, &panelPainter, widget);
        panelPainter.end();
        m_panel = panel;
        m_look = look;
    }
    painter->drawPixmap(frame->rect.topLeft(), m_panel);
}

} // namespace meters
