// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

namespace forms {

// Fonts by the face names the windows use ("MS Sans Serif", "MS Serif", "Times New Roman",
// "Arial", "Comic Sans MS"); a face this machine lacks is replaced by an installed
// look-alike. Points are taken at 96 dpi, like twips, so text keeps its size against
// the controls: 8.25 pt is 11 px. A stretch other than 100 narrows the face as a layout
// that is tight needs it; a look-alike is then narrowed to that face's narrowed widths.

QString fontFamilyFor(const QString& face);
QFont Font(const QString& face, double points, bool bold = false, int stretch = QFont::Unstretched);
// "MS Sans Serif" 8.25, what a form and its controls use unless told otherwise.
QFont defaultFont();
// The forms' face for what the program paints beside its forms, the tray menu and a drawn
// caption: the face the windows have loaded already rather than the desktop's as well, and
// a Latin text set glyph by glyph instead of shaped, as the windows set theirs. A tray
// menu opened and closed left 2.2 MiB resident for the rest of the run in the desktop's
// face, shaped, and 0.8 MiB so (smaps of the running program, two windows).
QFont menuFont(int pixels, bool bold = false);

} // namespace forms
