// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fonts.h"

#include "platform/log.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace forms {

namespace {

// A family is listed by fontconfig whatever the case of the name asked.
QString familyKey(const QString& family)
{
    return family.toCaseFolded();
}

// Asked of fontconfig, which lists the families by themselves, where Qt's list of
// families first takes in every installed face: the start builds that list in the
// background, and the first form would wait for it here. One list for all the faces
// asked: each list goes through every installed font.
bool familyInstalled(const char* family)
{
    static const QSet<QString> installed = [] {
        QSet<QString> families;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8* name = nullptr;
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                families.insert(familyKey(QString::fromUtf8(reinterpret_cast<const char*>(name))));
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        if (objects)
            FcObjectSetDestroy(objects);
        if (pattern)
            FcPatternDestroy(pattern);
        return families;
    }();
    return installed.contains(familyKey(QString::fromUtf8(family)));
}

// The faces the windows are laid out in, for each face they name, and what stands in where
// that one is missing. Widths are the face's own advances in ems, summed over each of the
// samples below (letters, capitals, digits, the signs in numbers and labels), in its
// regular and its bold weight.
constexpr std::size_t SampleCount = 4;
struct LayoutFace
{
    const char* family;
    double widths[2][SampleCount];
};
constexpr LayoutFace LiberationSans
    = {"Liberation Sans", {{12.7278, 17.6126, 5.5614, 1.4443}, {14.0022, 17.8889, 5.5614, 1.4995}}};
constexpr LayoutFace LiberationSerif
    = {"Liberation Serif", {{11.9418, 17.3337, 5.0, 1.3887}, {12.7235, 18.3343, 5.0, 1.4438}}};
constexpr LayoutFace ComicNeue = {"Comic Neue", {{12.015, 16.004, 5.121, 1.506}, {12.124, 15.848, 4.964, 1.591}}};

struct Substitute
{
    const char* face;
    const LayoutFace* layout;
    const char* families[3];
};
constexpr Substitute Substitutes[] = {
    {"MS Sans Serif", &LiberationSans, {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"MS Serif", &LiberationSerif, {"Liberation Serif", "DejaVu Serif", nullptr}},
    {"Times New Roman", &LiberationSerif, {"Liberation Serif", "DejaVu Serif", nullptr}},
    {"Arial", &LiberationSans, {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"Comic Sans MS", &ComicNeue, {"Comic Neue", "Liberation Sans", "DejaVu Sans"}},
};

const Substitute* substituteFor(const QString& face)
{
    for (const Substitute& s : Substitutes) {
        if (face.compare(QLatin1String(s.face), Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

// The face the layout was made for is missing and this family is drawn in its place; said
// once, for all the faces at the first, so that a user knows what to install.
void sayWhatStandsIn()
{
    static bool said = false;
    if (std::exchange(said, true))
        return;
    QStringList missing;
    QStringList used;
    for (const Substitute& s : Substitutes) {
        const QString layout = QLatin1String(s.layout->family);
        if (fontFamilyFor(QLatin1String(s.face)).compare(layout, Qt::CaseInsensitive) == 0 || familyInstalled(s.face))
            continue;
        // What fontconfig gives for it, where not even the look-alike is installed.
        const QString family = QFontInfo(QFont(fontFamilyFor(QLatin1String(s.face)))).family();
        if (!missing.contains(layout))
            missing.append(layout);
        if (!used.contains(family))
            used.append(family);
    }
    qCWarning(lcMonitor,
              "the fonts %s are not installed; the windows' texts are drawn in %s, narrowed to the widths they are "
              "laid out for",
              qPrintable(missing.join(QStringLiteral(", "))), qPrintable(used.join(QStringLiteral(", "))));
}

// The stretch at which the font's letters, digits and signs are no wider than the layout
// face's at the same size and at the layout's stretch: a look-alike with wider advances
// would run each text into the next.
int stretchToFit(const QFont& font, const LayoutFace& layout, int layoutStretch)
{
    static const std::array<QString, SampleCount> samples
        = {QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
           QStringLiteral("0123456789"), QStringLiteral(" .:/-")};
    const auto& widths = layout.widths[font.bold() ? 1 : 0];
    const double scale = font.pixelSize() * layoutStretch / 100.0;
    const auto fits = [&](int stretch) {
        QFont narrowed = font;
        narrowed.setStretch(stretch);
        const QFontMetricsF metrics(narrowed);
        for (std::size_t i = 0; i < SampleCount; ++i) {
            if (metrics.horizontalAdvance(samples[i]) > widths[i] * scale)
                return false;
        }
        return true;
    };
    if (fits(QFont::Unstretched))
        return QFont::Unstretched;
    // A first guess from the unstretched widths, then narrower where hinting rounds up.
    const QFontMetricsF metrics(font);
    double ratio = 1;
    for (std::size_t i = 0; i < SampleCount; ++i)
        ratio = std::min(ratio, widths[i] * scale / metrics.horizontalAdvance(samples[i]));
    constexpr int Narrowest = QFont::UltraCondensed;
    int stretch = std::clamp(static_cast<int>(ratio * 100), Narrowest, static_cast<int>(QFont::Unstretched) - 1);
    while (stretch > Narrowest && !fits(stretch))
        --stretch;
    return stretch;
}

} // namespace

QString fontFamilyFor(const QString& face)
{
    // Metric clones first where they exist, so texts keep the widths the layouts expect.
    // Every label asks; the installed fonts do not change while we run.
    static QHash<QString, QString> chosen;
    if (const auto it = chosen.constFind(face); it != chosen.constEnd())
        return it.value();
    QString family = face;
    if (!familyInstalled(face.toUtf8().constData())) {
        if (const Substitute* s = substituteFor(face)) {
            for (const char* candidate : s->families) {
                if (candidate && familyInstalled(candidate)) {
                    family = QLatin1String(candidate);
                    break;
                }
            }
        }
    }
    chosen.insert(face, family);
    return family;
}

QFont Font(const QString& face, double points, bool bold, int stretch)
{
    constexpr double DotsPerInch = 96.0;
    constexpr double PointsPerInch = 72.0;
    const QString family = fontFamilyFor(face);
    QFont font(family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * DotsPerInch / PointsPerInch))));
    font.setBold(bold);
    // Where neither the face named nor the one the layout was made for is installed.
    const Substitute* s = substituteFor(face);
    if (s && family.compare(QLatin1String(s->layout->family), Qt::CaseInsensitive) != 0
        && !familyInstalled(face.toUtf8().constData())) {
        static QHash<QString, int> stretches;
        const QString key = family + QLatin1Char('/') + QString::number(font.pixelSize()) + (bold ? u'b' : u'r')
            + QString::number(stretch);
        auto it = stretches.constFind(key);
        if (it == stretches.constEnd())
            it = stretches.insert(key, stretchToFit(font, *s->layout, stretch));
        stretch = it.value();
        sayWhatStandsIn();
    }
    if (stretch != QFont::Unstretched)
        font.setStretch(stretch);
    return font;
}

QFont defaultFont()
{
    return Font(QStringLiteral("MS Sans Serif"), 8.25);
}

QFont menuFont(int pixels, bool bold)
{
    // The face alone: a stand-in is not narrowed, as a menu is as wide as its texts.
    QFont font(fontFamilyFor(QStringLiteral("MS Sans Serif")));
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    // Scripts that need shaping are shaped all the same.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace forms
