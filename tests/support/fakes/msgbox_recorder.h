// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Message boxes answered at once: every box is recorded instead of shown.

#include "platform/msgbox.h"

#include <QString>

#include <functional>
#include <vector>

namespace forms {

// Records every box instead of showing it, for as long as it lives.
class MsgBoxRecorder final
{
public:
    struct Box
    {
        QString title;
        QString text;
        MsgIcon icon = MsgIcon::None;
    };

    MsgBoxRecorder();
    ~MsgBoxRecorder();
    MsgBoxRecorder(const MsgBoxRecorder&) = delete;
    MsgBoxRecorder& operator=(const MsgBoxRecorder&) = delete;

    const std::vector<Box>& boxes() const { return m_boxes; }
    // Called inside the box, as if the user read it; may be set by the test.
    std::function<void(const Box&)> onBox;
    void clear() { m_boxes.clear(); }

private:
    std::vector<Box> m_boxes;
    MsgBoxHandler m_previous;
};

} // namespace forms
