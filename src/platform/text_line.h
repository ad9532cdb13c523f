// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines of plain text laid out once and drawn from that layout: PlainLine, one line of
// Latin text without a shaping engine, and TextLine, the line a label draws.

#include <QFont>
#include <QGlyphRun>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace forms {

// A text QPainter lays out as it stands, in one line: nothing it replaces or breaks at
// first (tabs, returns, line ends, length variants) and nothing that needs the
// bidirectional algorithm, which it skips when it only measures.
bool isOneSimpleLine(const QString& text);

// One line of plain text laid out from the font's own glyphs, advances and kerning
// table, without a shaping engine. Shaping loads the engine and copies every face's
// layout tables into memory for a few words of Latin text; for the faces and the
// characters below, the font's kerning table gives the glyphs and positions that shaping
// gives. There is no such line for any other text or font: the caller lays those out
// with QTextLayout. Measured where the LED bars' rate boxes moved from QLineEdit's shaped
// text to this line: 0.9 MiB less resident and a tenth less CPU under 5 MB/s
// (bench/side-by-side --mode leds --runs 3).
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

// One line of plain text, laid out when first needed and kept until its text, its font,
// the width it may take or the shaping asked for changes: a PlainLine where there is one
// and it is asked for (unshaped), else a QTextLayout. Invalid for a text that does not
// make one simple line there (see isOneSimpleLine), which the caller draws its own way.
class TextLine final
{
public:
    // The width of a line that is never wrapped, as QPainter lays out an unwrapped text.
    static constexpr qreal Unwrapped = 0x01000000;

    TextLine();
    ~TextLine();
    TextLine(const TextLine&) = delete;
    TextLine& operator=(const TextLine&) = delete;

    // Lays the text out unless it is laid out so already; whether it makes one line.
    bool layOut(const QString& text, const QFont& font, qreal width = Unwrapped, bool unshaped = true);
    bool isValid() const { return m_oneLine; }

    // Of the line last laid out, which must be valid.
    qreal naturalTextWidth() const;
    qreal horizontalAdvance() const;
    qreal height() const;
    qreal ascent() const;
    // Where the glyphs' ink reaches, from the line's top left.
    QRectF inkBounds() const;
    // The line's box rounded out to whole pixels: what a control sized to it holds.
    QSize size() const;
    // Draws the line with its top left at origin.
    void draw(QPainter& painter, const QPointF& origin) const;

private:
    std::optional<PlainLine> m_plain;
    std::unique_ptr<QTextLayout> m_layout;
    QString m_text;
    QFont m_font;
    qreal m_width = 0;
    bool m_unshaped = true;
    bool m_laidOut = false;
    bool m_oneLine = false;
};

} // namespace forms
