// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/msgbox.h"

#include "platform/kelparo_version.h"

#include <cstdio>
#include <malloc.h>

namespace forms {
namespace {

QString& title()
{
    static QString value = QStringLiteral(" Kelparo V" KELPARO_VERSION);
    return value;
}

// Without widgets there is nobody to click OK; the text still reaches the user.
void printToStderr(const QString& boxTitle, const QString& text, MsgIcon)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(boxTitle.trimmed()), qPrintable(text));
}

MsgBoxHandler& handler()
{
    static MsgBoxHandler value = printToStderr;
    return value;
}

} // namespace

QString ApplicationTitle()
{
    return title();
}

void setApplicationTitle(const QString& value)
{
    title() = value;
}

void MsgBox(const QString& text, MsgIcon icon)
{
    // Copied so that a handler may replace itself while it runs.
    const MsgBoxHandler current = handler();
    if (!current)
        return;
    current(title(), text, icon);
    // What the box held (its widgets, the text's font and glyphs, the style's pictures)
    // is freed when it closes, but the heap keeps those pages for the rest of the run:
    // 0.1-0.3 MiB of the 3.3 MiB a box leaves resident.
    malloc_trim(0);
}

MsgBoxHandler setMsgBoxHandler(MsgBoxHandler next)
{
    MsgBoxHandler previous = std::move(handler());
    handler() = std::move(next);
    return previous;
}

} // namespace forms
