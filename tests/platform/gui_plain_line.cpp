// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms.h"
#include "platform/text_line.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <optional>
#include <string>
#include <vector>

namespace {

// The faces and sizes of the program's texts that are laid out without shaping.
std::vector<QFont> unshapedFonts()
{
    return {forms::Font(QStringLiteral("MS Sans Serif"), 8.25),
            forms::Font(QStringLiteral("MS Sans Serif"), 8.25, true),
            forms::Font(QStringLiteral("Times New Roman"), 8.25), forms::Font(QStringLiteral("MS Serif"), 6.75),
            forms::Font(QStringLiteral("MS Serif"), 6.75, true)};
}

// A face narrowed to fit a layout: laid out so only where it kerns no pair of the text.
QFont narrowedFont()
{
    return forms::Font(QStringLiteral("MS Serif"), 8.25, false, QFont::SemiCondensed);
}

std::string describe(const QFont& font, const QString& text)
{
    return "'" + text.toStdString() + "' in " + font.family().toStdString() + " " + std::to_string(font.pixelSize())
        + (font.bold() ? " bold" : "");
}

// What QLabel's painter makes of the text: its lines at this width.
struct Shaped
{
    QTextLayout layout;
    int lines = 0;
    Shaped(const QFont& font, const QString& text, qreal width)
        : layout(text, font)
    {
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 0));
            ++lines;
        }
        layout.endLayout();
    }
};

constexpr qreal Unbounded = 0x01000000;

// The same glyphs at the same places, and the same measures.
void expectSameLine(const forms::PlainLine& ours, const QTextLine& theirs, const std::string& what)
{
    const QList<QGlyphRun> runs = theirs.glyphRuns();
    ASSERT_EQ(runs.size(), 1) << what;
    EXPECT_EQ(ours.glyphRun().glyphIndexes(), runs[0].glyphIndexes()) << what;
    EXPECT_EQ(ours.glyphRun().positions(), runs[0].positions()) << what;
    EXPECT_EQ(ours.naturalTextWidth(), theirs.naturalTextWidth()) << what;
    EXPECT_EQ(ours.advance(), theirs.horizontalAdvance()) << what;
    EXPECT_EQ(ours.height(), theirs.height()) << what;
}

// The faces these lines are laid out in; without them every text is shaped and there is
// nothing to compare.
class PlainLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const QFont& font : unshapedFonts()) {
            const QString family = QFontInfo(font).family();
            if (family != QLatin1String("Liberation Sans") && family != QLatin1String("Liberation Serif"))
                GTEST_SKIP() << "Liberation Sans and Serif are not installed (fonts-liberation2); "
                             << font.family().toStdString() << " is drawn in " << family.toStdString();
        }
    }
};

// Kerning is by pairs: every pair of the characters taken, in every face and size the
// program lays out so, gives what shaping gives.
TEST_F(PlainLine, LaysOutEveryPairOfLatin1CharactersAsShapingDoes)
{
    std::vector<char16_t> characters;
    for (char16_t u = 0x20; u <= 0xff; ++u) {
        if (u < 0x7f || (u > 0xa0 && u != 0xad))
            characters.push_back(u);
    }
    std::vector<QFont> fonts = unshapedFonts();
    fonts.push_back(narrowedFont());
    for (const QFont& font : fonts) {
        const bool narrowed = font.stretch() != QFont::Unstretched;
        int differing = 0;
        int laidOut = 0;
        for (const char16_t first : characters) {
            for (const char16_t second : characters) {
                QString text;
                text += QChar(first);
                text += QChar(second);
                const std::optional<forms::PlainLine> ours = forms::PlainLine::layOut(font, text);
                if (narrowed && !ours)
                    continue; // a kerned pair, left to shaping
                ASSERT_TRUE(ours.has_value()) << describe(font, text);
                ++laidOut;
                Shaped theirs(font, text, Unbounded);
                ASSERT_EQ(theirs.lines, 1);
                const QList<QGlyphRun> runs = theirs.layout.lineAt(0).glyphRuns();
                const bool same = runs.size() == 1 && runs[0].glyphIndexes() == ours->glyphRun().glyphIndexes()
                    && runs[0].positions() == ours->glyphRun().positions()
                    && theirs.layout.lineAt(0).naturalTextWidth() == ours->naturalTextWidth()
                    && theirs.layout.lineAt(0).horizontalAdvance() == ours->advance();
                if (!same && ++differing <= 5)
                    expectSameLine(*ours, theirs.layout.lineAt(0), describe(font, text));
            }
        }
        EXPECT_EQ(differing, 0) << font.family().toStdString() << " " << font.pixelSize();
        // Most pairs are not kerned.
        EXPECT_GT(laidOut, static_cast<int>(characters.size() * characters.size()) / 2) << font.family().toStdString();
    }
    // Where faces join letters, they join these.
    for (const QFont& font : unshapedFonts()) {
        for (const char* text : {"ffi", "ffl", "fff", "office", "Total ~BYte ~Used~", "Status :  "}) {
            const QString caption = QString::fromLatin1(text);
            const std::optional<forms::PlainLine> ours = forms::PlainLine::layOut(font, caption);
            ASSERT_TRUE(ours.has_value()) << describe(font, caption);
            Shaped theirs(font, caption, Unbounded);
            expectSameLine(*ours, theirs.layout.lineAt(0), describe(font, caption));
        }
    }
}

// A label wraps at its width: where the line says it fits, QTextLayout makes the same one
// line of that width; it may say no where QTextLayout would fit it, never the other way.
TEST_F(PlainLine, FitsAWidthOnlyWhereQTextLayoutKeepsOneLine)
{
    const char* const texts[] = {"Kb/s",  "4883.7",       "11.2", "Total ~BYte ~Used~", "Status :  ", "and/or not",
                                 "a b c", "Bytes Send :", "0",    "AVAVAV fff"};
    for (const QFont& font : unshapedFonts()) {
        for (const char* text : texts) {
            const QString caption = QString::fromLatin1(text);
            const std::optional<forms::PlainLine> ours = forms::PlainLine::layOut(font, caption);
            ASSERT_TRUE(ours.has_value()) << describe(font, caption);
            EXPECT_TRUE(ours->fitsWithin(Unbounded));
            int fitting = 0;
            for (qreal width = 0; width <= ours->advance() + 12; width += 0.25) {
                if (!ours->fitsWithin(width))
                    continue;
                ++fitting;
                Shaped theirs(font, caption, width);
                const std::string what = describe(font, caption) + " at " + std::to_string(width);
                ASSERT_EQ(theirs.lines, 1) << what;
                expectSameLine(*ours, theirs.layout.lineAt(0), what);
            }
            EXPECT_GT(fitting, 0) << describe(font, caption) << ": fits no width near its own";
        }
    }
}

// Drawn where QTextLine draws, also where the origin falls between or exactly halfway
// between the 1/64 pixel steps, and to the left of the painter's origin.
TEST_F(PlainLine, DrawsAsQTextLineDraws)
{
    const QPointF origins[]
        = {{0, 0}, {6.3359375, 6.359375}, {-21.6640625, 0.359375}, {3.7, 2.2}, {-0.3, 4.0078125}, {10.5 / 64, 1.75}};
    for (const QFont& font : unshapedFonts()) {
        const QString caption = QStringLiteral("Accept Settings 4883.7 Kb/s");
        const std::optional<forms::PlainLine> ours = forms::PlainLine::layOut(font, caption);
        ASSERT_TRUE(ours.has_value()) << describe(font, caption);
        Shaped theirs(font, caption, Unbounded);
        for (const QPointF& origin : origins) {
            QImage expected(120, 24, QImage::Format_RGB32);
            expected.fill(Qt::white);
            QImage drawn = expected;
            {
                QPainter painter(&drawn);
                painter.translate(1, 1);
                painter.setPen(Qt::black);
                ours->draw(painter, origin);
            }
            {
                QPainter painter(&expected);
                painter.translate(1, 1);
                painter.setPen(Qt::black);
                theirs.layout.lineAt(0).draw(&painter, origin);
            }
            EXPECT_EQ(drawn, expected) << describe(font, caption) << " at " << origin.x() << "," << origin.y();
        }
    }
}

// Everything else is left to QTextLayout: other faces, other characters, fonts that space
// or slant their letters, and the pairs a narrowed face kerns.
TEST_F(PlainLine, LeavesWhatItCannotMatchToShaping)
{
    const QFont sans = forms::Font(QStringLiteral("MS Sans Serif"), 8.25);
    QFont spaced = sans;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    QFont wordSpaced = sans;
    wordSpaced.setWordSpacing(2);
    QFont stretched = sans;
    stretched.setStretch(QFont::SemiCondensed);
    QFont italic = sans;
    italic.setItalic(true);
    QFont unkerned = sans;
    unkerned.setKerning(false);
    QFont capitals = sans;
    capitals.setCapitalization(QFont::AllUppercase);
    QFont dejaVu(QStringLiteral("DejaVu Sans"));
    dejaVu.setPixelSize(11);
    const struct
    {
        const char* what;
        QFont font;
        const char* text;
    } rows[] = {
        {"nothing", sans, ""},
        {"a soft hyphen", sans, "Kb\xc2\xadps"},
        {"Cyrillic", sans, "\xd0\xa1\xd0\xba"},
        {"a tab", sans, "a\tb"},
        {"a line end", sans, "a\nb"},
        {"a no-break space", sans, "12\xc2\xa0kB"},
        {"letter spacing", spaced, "Kb/s"},
        {"word spacing", wordSpaced, "a b"},
        {"a pair a narrowed face kerns", stretched, "AV"},
        {"an italic face", italic, "Kb/s"},
        {"kerning off", unkerned, "AV"},
        {"capitals", capitals, "kb/s"},
        {"a face that joins fi", dejaVu, "fi"},
    };
    for (const auto& row : rows) {
        if (row.font.family() == dejaVu.family() && QFontInfo(row.font).family() != dejaVu.family())
            continue; // not installed here
        EXPECT_FALSE(forms::PlainLine::layOut(row.font, QString::fromUtf8(row.text)).has_value()) << row.what;
    }
    EXPECT_TRUE(forms::PlainLine::layOut(sans, QStringLiteral("Kb/s")).has_value());
    EXPECT_TRUE(forms::PlainLine::layOut(stretched, QStringLiteral("Kb/s")).has_value());
}

} // namespace
