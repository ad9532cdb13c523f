// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fakes/msgbox_recorder.h"

namespace forms {

// Installs a handler that stores each box before calling onBox, so the callback already finds it
// in boxes(); the earlier handler returns on destruction.
MsgBoxRecorder::MsgBoxRecorder()
{
    m_previous = setMsgBoxHandler([this](const QString& boxTitle, const QString& text, MsgIcon icon) {
        m_boxes.push_back({boxTitle, text, icon});
        if (onBox)
            onBox(m_boxes.back());
    });
}

MsgBoxRecorder::~MsgBoxRecorder()
{
    setMsgBoxHandler(std::move(m_previous));
}

} // namespace forms
