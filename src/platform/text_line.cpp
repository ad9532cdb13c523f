// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text_line.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace forms {
namespace {

// The metric clones the program's faces map to. Their kerning tables hold the pairs of
// their layout tables, and they substitute nothing in Latin text (other faces do: DejaVu
// joins "fi"). Any other face is shaped.
bool kernsAsShaped(const QRawFont& face)
{
    const QString family = face.familyName();
    return family == QLatin1String("Liberation Sans") || family == QLatin1String("Liberation Serif");
}

// Latin-1 letters, digits and signs, which a shaper maps one to one to glyphs. Not the
// soft hyphen, which it hides, nor the no-break space, which is a blank to some of
// QTextLayout and not to the rest.
bool isPlainCharacter(char16_t u)
{
    constexpr char16_t NoBreakSpace = 0x00a0;
    constexpr char16_t SoftHyphen = 0x00ad;
    return (u >= 0x20 && u < 0x7f) || (u > NoBreakSpace && u <= 0xff && u != SoftHyphen);
}

bool fontIsPlain(const QFont& font)
{
    // Whatever QTextLayout spaces, cases or draws beyond the glyphs.
    return font.kerning() && font.letterSpacing() == 0 && font.wordSpacing() == 0
        && font.capitalization() == QFont::MixedCase && font.style() == QFont::StyleNormal && !font.underline()
        && !font.overline() && !font.strikeOut();
}

bool isStretched(const QFont& font)
{
    return font.stretch() != QFont::AnyStretch && font.stretch() != QFont::Unstretched;
}

// QTextLine takes a line's origin in 1/64 of a pixel, cut towards zero, and adds the
// advances to that.
qreal toFixed(qreal v)
{
    constexpr qreal Steps = 64;
    return static_cast<int>(v * Steps) / Steps;
}

} // namespace

std::optional<PlainLine> PlainLine::layOut(const QFont& font, const QString& text)
{
    if (text.isEmpty() || !fontIsPlain(font))
        return std::nullopt;
    for (const QChar c : text) {
        if (!isPlainCharacter(c.unicode()))
            return std::nullopt;
    }
    const QRawFont face = QRawFont::fromFont(font);
    if (!face.isValid() || !kernsAsShaped(face))
        return std::nullopt;

    const int count = static_cast<int>(text.size());
    QVarLengthArray<quint32, 64> glyphs(count);
    int found = count;
    if (!face.glyphIndexesForChars(text.constData(), count, glyphs.data(), &found) || found != count)
        return std::nullopt;
    // A glyph the face lacks comes from another font in QTextLayout.
    if (std::find(glyphs.cbegin(), glyphs.cend(), 0u) != glyphs.cend())
        return std::nullopt;
    QVarLengthArray<QPointF, 64> advances(count);
    if (!face.advancesForGlyphIndexes(glyphs.constData(), advances.data(), count, QRawFont::KernedAdvances))
        return std::nullopt;
    // A narrowed face's kerning table is scaled otherwise than shaping scales its pairs:
    // it is taken only for a text in which it kerns no pair, as the panel's units.
    if (isStretched(font)) {
        QVarLengthArray<QPointF, 64> unkerned(count);
        if (!face.advancesForGlyphIndexes(glyphs.constData(), unkerned.data(), count, QRawFont::SeparateAdvances)
            || !std::equal(advances.cbegin(), advances.cend(), unkerned.cbegin()))
            return std::nullopt;
    }

    PlainLine line;
    const qreal ascent = face.ascent();
    // The bearings as QTextLayout asks them, of the same glyphs. Where it looks for a
    // place to break, it takes the width so far and what the last glyph that is not a
    // blank reaches beyond its advance.
    const QFontMetricsF metrics(font);
    QList<QPointF> positions;
    positions.reserve(count);
    qreal x = 0;
    qreal overhang = 0;
    qreal reach = 0;
    for (int i = 0; i < count; ++i) {
        positions.append(QPointF(x, ascent));
        x += advances[i].x();
        if (!text[i].isSpace())
            overhang = std::max<qreal>(0, -metrics.rightBearing(text[i]));
        reach = std::max(reach, x + overhang);
    }
    const bool endsInBlank = text.back().isSpace();
    line.m_run.setRawFont(face);
    line.m_run.setGlyphIndexes(QList<quint32>(glyphs.cbegin(), glyphs.cend()));
    line.m_run.setPositions(positions);
    line.m_advance = x;
    line.m_natural = endsInBlank ? x : x + overhang;
    line.m_height = std::ceil(ascent + face.descent());
    line.m_reach = reach;
    // A text without a place to break it (one word, a number) stays one line however
    // narrow; unless it ends in a blank, whose width QTextLayout counts its own way there.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    line.m_unbreakable = !endsInBlank && breaks.toNextBoundary() == count;
    return line;
}

void PlainLine::draw(QPainter& painter, const QPointF& origin) const
{
    painter.drawGlyphRun(QPointF(toFixed(origin.x()), toFixed(origin.y())), m_run);
}

// ---------------------------------------------------------------------------------------

bool isOneSimpleLine(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u >= 0x0590)
            return false;
    }
    return true;
}

TextLine::TextLine() = default;
TextLine::~TextLine() = default;

bool TextLine::layOut(const QString& text, const QFont& font, qreal width, bool unshaped)
{
    if (m_laidOut && text == m_text && font == m_font && width == m_width && unshaped == m_unshaped)
        return m_oneLine;
    m_text = text;
    m_font = font;
    m_width = width;
    m_unshaped = unshaped;
    m_laidOut = true;
    m_oneLine = isOneSimpleLine(text);
    m_plain.reset();
    if (m_oneLine && unshaped) {
        m_plain = PlainLine::layOut(font, text);
        if (m_plain && !m_plain->fitsWithin(width))
            m_plain.reset();
    }
    // Made only for a text that needs it.
    if (m_oneLine && !m_plain) {
        if (!m_layout)
            m_layout = std::make_unique<QTextLayout>();
        m_layout->setText(text);
        m_layout->setFont(font);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        m_layout->setTextOption(option);
        m_layout->setCacheEnabled(true);
        m_layout->beginLayout();
        QTextLine line = m_layout->createLine();
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        m_oneLine = !m_layout->createLine().isValid();
        m_layout->endLayout();
    } else {
        m_layout.reset();
    }
    return m_oneLine;
}

qreal TextLine::naturalTextWidth() const
{
    return m_plain ? m_plain->naturalTextWidth() : m_layout->lineAt(0).naturalTextWidth();
}

qreal TextLine::horizontalAdvance() const
{
    return m_plain ? m_plain->advance() : m_layout->lineAt(0).horizontalAdvance();
}

qreal TextLine::height() const
{
    return m_plain ? m_plain->height() : m_layout->lineAt(0).height();
}

qreal TextLine::ascent() const
{
    return m_plain ? m_plain->glyphRun().rawFont().ascent() : m_layout->lineAt(0).ascent();
}

QRectF TextLine::inkBounds() const
{
    if (m_plain)
        return m_plain->glyphRun().boundingRect();
    QRectF ink;
    for (const QGlyphRun& run : m_layout->lineAt(0).glyphRuns())
        ink |= run.boundingRect();
    return ink;
}

QSize TextLine::size() const
{
    return QRectF(0, 0, naturalTextWidth(), height()).toAlignedRect().size();
}

void TextLine::draw(QPainter& painter, const QPointF& origin) const
{
    if (m_plain)
        m_plain->draw(painter, origin);
    else
        m_layout->lineAt(0).draw(&painter, origin);
}

} // namespace forms
