// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/text_fit.h"

#include "meters/speedometer.h"
#include "platform/forms.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>

namespace textfit {

namespace {

// A glyph's box reaches half a pixel past its image. Two texts whose boxes share less than
// half a pixel still stand apart, as the layout sets some of them ("Speed Connection :" and
// its value); a wider face closes that gap.
constexpr qreal CutTolerance = 1.0;
constexpr qreal OverlapTolerance = 0.5;

// The name a report gives a control: its own, after its containers' up to the window.
QString pathOf(const QWidget& control, const QWidget& window)
{
    QStringList names;
    for (const QWidget* w = &control; w && w != &window; w = w->parentWidget())
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    return names.join(u'/');
}

// The box of the glyphs of a text as QPainter::drawText lays it out in `box` with these
// flags (wrapped at the box's width when asked), in the box's coordinates. The layout is
// Qt's own, so it breaks and places the lines as the paint does; the glyph boxes are the
// font's, as the painter blends them in.
QRectF inkOf(const QString& text, const QFont& font, const QRectF& box, int flags)
{
    QString laidOut = text;
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode((flags & Qt::TextWordWrap) ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    const qreal leading = metrics.leading();
    const qreal lineWidth = (flags & Qt::TextWordWrap) ? box.width() : 0x01000000;
    qreal height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    qreal top = 0;
    if (flags & Qt::AlignVCenter)
        top = (box.height() - height) / 2;
    else if (flags & Qt::AlignBottom)
        top = box.height() - height;

    QRectF ink;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        qreal left = 0;
        if (flags & Qt::AlignRight)
            left = box.width() - line.naturalTextWidth();
        else if (flags & Qt::AlignHCenter)
            left = (box.width() - line.naturalTextWidth()) / 2;
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont face = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
                const QRectF glyph = face.boundingRect(glyphs[g]);
                if (!glyph.isEmpty())
                    ink |= glyph.translated(positions[g] + QPointF(box.x() + left, box.y() + top));
            }
        }
    }
    return ink;
}

// Where a control of the window may paint: its rectangle within each of its containers',
// in the window's coordinates. A panel that runs past its window's edge (the detail panel
// under the narrower LED bars) is cut there whatever the face; what is checked there is
// that each text fits its label and its panel.
QRect clipOf(const QWidget& control, const QRect& area, const QWidget& window)
{
    QRect clip = QRect(control.mapTo(&window, area.topLeft()), area.size());
    for (const QWidget* w = control.parentWidget(); w; w = w->parentWidget()) {
        clip &= QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
        const QWidget* outer = w->parentWidget();
        if (w == &window || !outer || !outer->rect().contains(w->geometry()))
            break;
    }
    return clip;
}

bool painted(const QWidget& control, const QWidget& window)
{
    return control.isVisibleTo(&window);
}

// The pixels a box from glyph boxes covers: every pixel it reaches into.
QRect pixelsOf(const QRectF& ink)
{
    return ink.isEmpty() ? QRect() : ink.toAlignedRect();
}

// How far a box reaches out of another, in pixels (0 inside it).
qreal reachBeyond(const QRectF& inner, const QRectF& outer)
{
    return std::max({outer.left() - inner.left(), inner.right() - outer.right(), outer.top() - inner.top(),
                     inner.bottom() - outer.bottom(), qreal(0)});
}

} // namespace

QString boxText(const QRect& box)
{
    return QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
}

std::vector<PlacedText> textsOf(const QWidget& window)
{
    std::vector<PlacedText> texts;
    for (const forms::Label* label : window.findChildren<forms::Label*>()) {
        if (label->text().isEmpty() || !painted(*label, window))
            continue;
        const int flags = QStyle::visualAlignment(label->layoutDirection(), label->alignment())
            | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect contents = label->contentsRect();
        const QRectF ink = inkOf(label->text(), label->font(), QRectF(contents), flags);
        PlacedText placed;
        placed.control = pathOf(*label, window);
        placed.text = label->text();
        placed.ink = ink.translated(label->mapTo(&window, QPoint(0, 0)));
        placed.clip = clipOf(*label, contents, window);
        if (!placed.ink.isEmpty())
            texts.push_back(placed);
    }
    // A speedometer draws its texts itself, each as a label of its place and look would.
    for (const ctlSpeedometer* meter : window.findChildren<ctlSpeedometer*>()) {
        if (!painted(*meter, window))
            continue;
        const meters::DialText* dialTexts[]
            = {&meter->lblSpeed(),     &meter->lblBits(),      &meter->lbSpeedoVal(1),
               &meter->lbSpeedoVal(2), &meter->lbSpeedoVal(3), &meter->lblSpeedoCaption()};
        for (const meters::DialText* text : dialTexts) {
            if (text->Caption().isEmpty())
                continue;
            const int flags = text->alignment() == forms::Alignment::Left ? Qt::AlignLeft
                : text->alignment() == forms::Alignment::Right            ? Qt::AlignRight
                                                                          : Qt::AlignHCenter;
            const QRect contents = text->hasBorder() ? text->geometry().adjusted(1, 1, -1, -1) : text->geometry();
            const QRectF ink
                = inkOf(text->Caption(), text->font(), QRectF(contents), flags | Qt::AlignTop | Qt::TextWordWrap);
            PlacedText placed;
            placed.control = pathOf(*meter, window) + u'/' + text->Caption();
            placed.text = text->Caption();
            placed.ink = ink.translated(meter->mapTo(&window, QPoint(0, 0)));
            placed.clip = clipOf(*meter, contents, window);
            if (!placed.ink.isEmpty())
                texts.push_back(placed);
        }
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(&window))
            continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QRectF ink = inkOf(button->text(), button->font(), QRectF(contents), Qt::AlignCenter);
        PlacedText placed;
        placed.control = pathOf(*button, window);
        placed.text = button->text();
        placed.ink = ink.translated(button->mapTo(&window, QPoint(0, 0)));
        placed.clip = clipOf(*button, contents, window);
        if (!placed.ink.isEmpty())
            texts.push_back(placed);
    }
    return texts;
}

QStringList problems(const QWidget& window)
{
    QStringList found;
    const std::vector<PlacedText> texts = textsOf(window);
    const auto quoted = [](const PlacedText& t) {
        return QStringLiteral("%1 \"%2\" at %3").arg(t.control, t.text, boxText(pixelsOf(t.ink)));
    };
    for (const PlacedText& t : texts) {
        if (reachBeyond(t.ink, QRectF(t.clip)) > CutTolerance)
            found << QStringLiteral("cut off: %1, beyond %2").arg(quoted(t), boxText(t.clip));
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            // Of what each shows: a part cut off is reported as such, not again here.
            const QRectF shared = (texts[i].ink & QRectF(texts[i].clip)) & (texts[j].ink & QRectF(texts[j].clip));
            if (shared.width() > OverlapTolerance && shared.height() > OverlapTolerance)
                found << QStringLiteral("overlap: %1 and %2").arg(quoted(texts[i]), quoted(texts[j]));
        }
    }
    return found;
}

} // namespace textfit
