// SPDX-License-Identifier: GPL-3.0-or-later
#include "meters/dial.h"

#include "platform/forms.h"

#include <QGuiApplication>
#include <QPainter>

namespace meters {

const QPixmap& Dial::picture()
{
    if (m_picture.isNull()) {
        const bool hiDpi = qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0;
        m_picture = forms::LoadPicture(hiDpi ? QStringLiteral(":/dial@2x.png") : QStringLiteral(":/dial.png"));
        if (hiDpi)
            m_picture.setDevicePixelRatio(2.0);
    }
    return m_picture;
}

const QPixmap& Dial::face(const QSize& size, qreal ratio, const QColor& grey)
{
    if (m_face.isNull() || m_face.devicePixelRatio() != ratio || m_face.deviceIndependentSize() != QSizeF(size)) {
        m_face = QPixmap((QSizeF(size) * ratio).toSize());
        m_face.setDevicePixelRatio(ratio);
        m_face.fill(grey);
        QPainter painter(&m_face);
        painter.drawPixmap(0, 0, picture());
    }
    return m_face;
}

} // namespace meters
