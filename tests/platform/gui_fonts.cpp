// SPDX-License-Identifier: GPL-3.0-or-later
// The windows are laid out for Liberation Sans, Liberation Serif and Comic Neue. Where these
// are missing, whatever stands in must draw no text wider than they do, or each text runs
// into the next. ctest runs this twice: as the machine is, and with a fontconfig that sees
// only DejaVu. The layout faces themselves are read from their files, found when the
// tests were configured (KELPARO_LAYOUT_FONTS), which that fontconfig does not see.
#include "platform/forms.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <map>
#include <string>
#include <vector>

namespace {

// The layout faces' files, by "family/bold" (bold 0 or 1).
std::map<std::string, QString> layoutFaceFiles()
{
    std::map<std::string, QString> files;
    for (const QString& file : QStringLiteral(KELPARO_LAYOUT_FONTS).split(u':', Qt::SkipEmptyParts)) {
        const QRawFont face(file, 12);
        if (!face.isValid())
            continue;
        const bool bold = face.weight() >= QFont::Bold;
        files[face.familyName().toStdString() + "/" + (bold ? "1" : "0")] = file;
    }
    return files;
}

// The text's width in the layout face at that many pixels, from its own advances.
qreal layoutWidth(const QString& file, int pixels, const QString& text)
{
    const QRawFont face(file, pixels);
    QVector<quint32> glyphs = face.glyphIndexesForString(text);
    QVarLengthArray<QPointF, 64> advances(glyphs.size());
    face.advancesForGlyphIndexes(glyphs.constData(), advances.data(), static_cast<int>(glyphs.size()),
                                 QRawFont::KernedAdvances);
    qreal width = 0;
    for (const QPointF& a : advances)
        width += a.x();
    return width;
}

} // namespace

TEST(Fonts, NoTextIsWiderThanInTheFaceTheLayoutIsMadeFor)
{
    const auto files = layoutFaceFiles();
    if (files.size() < 6)
        GTEST_SKIP() << "the layout faces' files are not known here (install fonts-liberation2 and fonts-comic-neue)";
    // The windows' own texts, and numbers as they show them.
    const QStringList texts = {
        QStringLiteral("Speed Connection :"),
        QStringLiteral("Bytes Received:"),
        QStringLiteral("Bytes Send: "),
        QStringLiteral("Error Packets Rcv :"),
        QStringLiteral("Unknow protocols Rcv:"),
        QStringLiteral("Type adaptor : "),
        QStringLiteral("Max Download scale:"),
        QStringLiteral("Max Upload scale: "),
        QStringLiteral("Operational"),
        QStringLiteral("Total ~BYte ~Used~"),
        QStringLiteral("Download"),
        QStringLiteral("Upload"),
        QStringLiteral("Accept Settings"),
        QStringLiteral("Questions ?"),
        QStringLiteral("198.51.100.254"),
        QStringLiteral("743058635"),
        QStringLiteral("3.8"),
        QStringLiteral("15 Kb/s"),
        QStringLiteral("10000000 bps"),
    };
    // The title in the About box.
    const QStringList title = {QStringLiteral(" Kelparo V2.1")};
    // Where a layout narrows its face, what it draws so: the unit beside the status, the
    // About box's text. A stand-in has that much less room.
    const QStringList unit = {QStringLiteral("Kb/s")};
    const QStringList whatItDoes
        = {QStringLiteral("Measure the speed of your network"), QStringLiteral("connection by analoge/digital meters."),
           QStringLiteral("Look at the information about your connection..")};
    const struct
    {
        const char* face;
        const char* layout;
        double points;
        int stretch;
        const QStringList& texts;
    } rows[] = {
        {"MS Sans Serif", "Liberation Sans", 8.25, QFont::Unstretched, texts},
        {"MS Sans Serif", "Liberation Sans", 8.25, QFont::SemiCondensed, whatItDoes},
        {"Arial", "Liberation Sans", 8.25, QFont::Unstretched, texts},
        {"MS Serif", "Liberation Serif", 8.25, QFont::Unstretched, texts},
        {"MS Serif", "Liberation Serif", 8.25, QFont::SemiCondensed, unit},
        {"MS Serif", "Liberation Serif", 6.75, QFont::Unstretched, texts},
        {"Times New Roman", "Liberation Serif", 8.25, QFont::Unstretched, texts},
        {"Comic Sans MS", "Comic Neue", 21.75, QFont::Unstretched, title},
    };
    for (const auto& row : rows) {
        for (const bool bold : {false, true}) {
            const QFont font = forms::Font(QString::fromLatin1(row.face), row.points, bold, row.stretch);
            const QFontMetricsF metrics(font);
            const QString& file = files.at(std::string(row.layout) + "/" + (bold ? "1" : "0"));
            for (const QString& text : row.texts) {
                const qreal allowed = layoutWidth(file, font.pixelSize(), text) * row.stretch / 100;
                // A quarter of a pixel for hinting.
                EXPECT_LE(metrics.horizontalAdvance(text), allowed + 0.25)
                    << "'" << text.toStdString() << "' in " << row.face << (bold ? " bold " : " ") << font.pixelSize()
                    << " px, drawn in " << QFontInfo(font).family().toStdString() << " at stretch " << font.stretch()
                    << ", is wider than in " << row.layout << " at stretch " << row.stretch;
            }
        }
    }
}

TEST(Fonts, SaysOnceWhatStandsInForAMissingLayoutFace)
{
    static QStringList warnings;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
              if (type == QtWarningMsg)
                  warnings.append(m);
          });
    for (int i = 0; i < 2; ++i) {
        for (const char* face : {"MS Sans Serif", "MS Serif", "Times New Roman", "Arial", "Comic Sans MS"})
            forms::Font(QString::fromLatin1(face), 8.25, i == 1);
    }
    qInstallMessageHandler(previous);
    const bool missing = forms::fontFamilyFor(QStringLiteral("MS Sans Serif")) != QLatin1String("Liberation Sans")
        || forms::fontFamilyFor(QStringLiteral("MS Serif")) != QLatin1String("Liberation Serif")
        || forms::fontFamilyFor(QStringLiteral("Comic Sans MS")) != QLatin1String("Comic Neue");
    if (!missing) {
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        return;
    }
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    const QString& said = warnings.front();
    EXPECT_TRUE(said.contains(QLatin1String("not installed"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QFontInfo(forms::Font(QStringLiteral("MS Sans Serif"), 8.25)).family()))
        << said.toStdString();
}
