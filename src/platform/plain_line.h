// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGlyphRun>
#include <QPointF>
#include <QRectF>

#include <optional>

class QFont;
class QPainter;
class QString;

namespace forms {

// One line of plain text laid out from the font's own glyphs, advances and kerning
// table, without a shaping engine. Shaping loads the engine and copies every face's
// layout tables into memory for a few words of Latin text; for the faces and the
// characters below, the font's kerning table gives the glyphs and positions that shaping
// gives. There is no such line for any other text or font: the caller lays those out
// with QTextLayout.
class PlainLine final
{
public:
    static std::optional<PlainLine> layOut(const QFont& font, const QString& text);

    // The glyph positions as QTextLine::glyphRuns gives them: from the line's top left,
    // on the baseline.
    const QGlyphRun& glyphRun() const { return m_run; }
    // Every glyph's advance, blanks included.
    qreal advance() const { return m_advance; }
    // As QTextLine::naturalTextWidth: the advance, and as much again as the last glyph
    // reaches beyond its own (none for a blank).
    qreal naturalTextWidth() const { return m_natural; }
    // As QTextLine::height: ascent and descent, rounded up.
    qreal height() const { return m_height; }
    // Whether QTextLayout lays the text out in one line this wide as it lays out one of
    // unbounded width: where it has nowhere to break the text, or where no glyph reaches
    // the edge at any place it could break. With a pixel to spare, so that the answer
    // never depends on how either of us rounds.
    bool fitsWithin(qreal width) const { return m_unbreakable || m_reach + 1 <= width; }
    // Draws the line with its top left at origin, as QTextLine::draw does.
    void draw(QPainter& painter, const QPointF& origin) const;

private:
    PlainLine() = default;

    QGlyphRun m_run;
    qreal m_advance = 0;
    qreal m_natural = 0;
    qreal m_height = 0;
    qreal m_reach = 0;
    bool m_unbreakable = false;
};

} // namespace forms
