// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four values a mouse event hands its handler: the buttons and the shift keys as bit
// masks, and where it happened in twips of the receiver.

#include "platform/forms.h"

#include <QMouseEvent>

namespace forms {

struct MouseArgs
{
    qint16 button = 0;
    qint16 shift = 0;
    float x = 0;
    float y = 0;
};

// At `at`, in pixels of the receiver; a move passes the buttons held, a press or a
// release the one button that changed.
inline MouseArgs mouseArgsAt(const QMouseEvent& event, const QPointF& at)
{
    constexpr qint16 LeftButton = 1;
    constexpr qint16 RightButton = 2;
    constexpr qint16 MiddleButton = 4;
    constexpr qint16 ShiftMask = 1;
    constexpr qint16 CtrlMask = 2;
    constexpr qint16 AltMask = 4;

    MouseArgs args;
    const Qt::MouseButtons buttons = event.type() == QEvent::MouseMove ? event.buttons() : event.button();
    if (buttons & Qt::LeftButton)
        args.button |= LeftButton;
    if (buttons & Qt::RightButton)
        args.button |= RightButton;
    if (buttons & Qt::MiddleButton)
        args.button |= MiddleButton;
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier)
        args.shift |= ShiftMask;
    if (mods & Qt::ControlModifier)
        args.shift |= CtrlMask;
    if (mods & Qt::AltModifier)
        args.shift |= AltMask;
    args.x = static_cast<float>(PixelsToTwips(at.x()));
    args.y = static_cast<float>(PixelsToTwips(at.y()));
    return args;
}

} // namespace forms
