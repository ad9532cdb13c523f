// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A borderless form that is flashed to close an open popup menu: activating a window of
// ours takes the focus away from the menu.

#include "platform/forms.h"

class frmPop final : public forms::Form
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmPop)

public:
    frmPop();
    ~frmPop() override = default;

protected:
    void Form_Load() override;
};

// The form by its name; it comes into being at first use.
frmPop& frmPopForm();
frmPop* existingFrmPop();
