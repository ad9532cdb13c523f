// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fakes/cursor_override.h"

namespace platform {

// Installs a reader that looks up the point on each call, so moveTo takes effect at once, and puts
// the earlier reader back at the end; nested overrides must therefore end in reverse order.
CursorOverride::CursorOverride(QPoint position)
    : m_position(position)
    , m_outer(setCursorReader([this] { return m_position; }))
{
}

CursorOverride::~CursorOverride()
{
    setCursorReader(std::move(m_outer));
}

} // namespace platform
