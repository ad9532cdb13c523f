// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/mod_start.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/network_source.h"
#include "tray/frm_menu.h"

namespace modStart {

QString AppTitle;

void Main(NetworkSource& source)
{
    forms::DoEvents();
    AppTitle = InitialAppTitle;
    forms::setApplicationTitle(AppTitle);
    frmMenu& host = frmMenuForm(source);
    host.sharedState().ShownWindowCount = 0;
    host.Load();
    // A host whose load failed is gone already.
    if (frmMenu* loaded = existingFrmMenu())
        loaded->setCaption(AppTitle);
}

} // namespace modStart
