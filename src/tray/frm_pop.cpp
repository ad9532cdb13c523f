// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/frm_pop.h"

namespace {

constexpr int PopWidth = 705;
constexpr int PopHeight = 855;

forms::NamedForm<frmPop>& named()
{
    static forms::NamedForm<frmPop> form;
    return form;
}

} // namespace

frmPop::frmPop()
    : forms::Form(forms::FormBorder::None)
{
    setObjectName(QStringLiteral("frmPop"));
    setCaption(QStringLiteral("Form1"));
}

void frmPop::Form_Load()
{
    // Its place is the window manager's choice; only the size is ours.
    setWidth(PopWidth);
    setHeight(PopHeight);
}

frmPop& frmPopForm()
{
    return named()();
}

frmPop* existingFrmPop()
{
    return named().existing();
}
