// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A cursor the test places.

#include "platform/windows.h"

#include <QPoint>

namespace platform {

// While one lives, GetCursorPos reports its point instead of the real cursor.
// They nest; the innermost one wins.
class CursorOverride final
{
public:
    explicit CursorOverride(QPoint position);
    ~CursorOverride();
    CursorOverride(const CursorOverride&) = delete;
    CursorOverride& operator=(const CursorOverride&) = delete;

    void moveTo(QPoint position) { m_position = position; }
    QPoint position() const { return m_position; }

private:
    QPoint m_position;
    CursorReader m_outer;
};

} // namespace platform
