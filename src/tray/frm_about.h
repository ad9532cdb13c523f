// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box: the version line, a line on what the program does and a contact address.

#include "platform/forms.h"

class frmAbout final : public forms::Form
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAbout)

public:
    frmAbout();
    ~frmAbout() override = default;

protected:
    void Form_Load() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    forms::Label* lblVersion = nullptr;
    forms::Label* Label1 = nullptr;
    forms::Label* Label2 = nullptr;
    forms::Label* Label3 = nullptr;
};

// The form by its name; it comes into being at first use.
frmAbout& frmAboutForm();
frmAbout* existingFrmAbout();
