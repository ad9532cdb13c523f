// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One text on a speedometer's dial: where it sits, how it looks and what it says, drawn by
// the speedometer itself. It is drawn as a label of the same place and look draws its
// caption: at the top of its box, wrapped within its width, clipped to the box.

#include "platform/forms.h"
#include "platform/text_line.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace meters {

class DialText final
{
public:
    // The box in twips, as the control's design gives it.
    DialText(const QString& text, int left, int top, int width, int height, forms::Alignment alignment,
             const QColor& color, const QFont& font, bool border = false);
    ~DialText();
    DialText(const DialText&) = delete;
    DialText& operator=(const DialText&) = delete;

    const QString& Caption() const { return m_text; }
    // False, with nothing changed, for the text shown already.
    bool setCaption(const QString& text);

    // In pixels of the speedometer.
    QRect geometry() const { return m_box; }
    const QFont& font() const { return m_font; }
    // What the font leaves open is taken from this one, as a label takes it from its container.
    void inheritFont(const QFont& container);
    QColor color() const { return m_color; }
    forms::Alignment alignment() const { return m_alignment; }
    bool hasBorder() const { return m_border; }

    void draw(QPainter& painter);

private:
    // The caption in one line no wider than the box: from the font's own tables where
    // the painter only moves what it draws, else as QTextLayout lays it out. False for a
    // text of more lines or of what one line does not show as it stands.
    bool layOutOneLine(bool unshaped);

    QRect m_box;
    QRect m_contents;
    forms::Alignment m_alignment;
    QColor m_color;
    QFont m_font;
    bool m_border = false;
    QString m_text;

    // The caption's line, kept until the caption or its font changes.
    forms::TextLine m_line;
};

} // namespace meters
