// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dial the speedometers show, made once by whoever makes the speedometers and handed
// to each: the picture, and the control's face (the grey with the dial drawn on it) that
// every paint starts from. Qt's pixmap cache is off in the program, so nothing else would
// share them between the windows.

#include <QPixmap>
#include <QtGlobal>

class QColor;
class QSize;

namespace meters {

class Dial final
{
    Q_DISABLE_COPY_MOVE(Dial)

public:
    Dial() = default;

    // Read at the first ask; on a screen with more device pixels than pixels, the dial
    // drawn at twice the size, which still covers the same 123 x 120 pixels.
    const QPixmap& picture();
    // The grey of this size with the picture at its top left, for this pixel ratio; made
    // again when the size or the ratio changes.
    const QPixmap& face(const QSize& size, qreal ratio, const QColor& grey);

private:
    QPixmap m_picture;
    QPixmap m_face;
};

} // namespace meters
