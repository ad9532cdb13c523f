// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls.h"
#include "platform/plain_line.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace forms {

class Label final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Label)

public:
    explicit Label(QWidget* parent, const QString& caption = {});

    QString Caption() const { return text(); }
    // Use this rather than setText, so that an auto-sized label follows its text.
    void setCaption(const QString& caption);
    void setForeColor(const QColor& color);
    QColor ForeColor() const;
    void setBackColor(const QColor& color);
    QColor BackColor() const;
    // Transparent: the container shows through everywhere but the text.
    void setTransparent(bool on);
    bool Transparent() const { return m_transparent; }
    // Single-line border in the text colour.
    void setBorder(bool on);
    void setAlignment(Alignment alignment);
    // Sized to its text on every change of text or font; wraps within its width otherwise.
    void setAutoSize(bool on);
    bool AutoSize() const { return m_autoSize; }
    // Shown greyed, still painted.
    void setEnabledLook(bool enabled);
    // Paints the label as its own paint does, at the painter's origin: for a container
    // that keeps its labels hidden and paints them itself.
    void paintInto(QPainter& painter);
    // Where paintInto may leave pixels, in the label's own coordinates: close around the
    // glyphs of a text without a border, else the whole label. A container that repaints
    // only a part of the label that misses this may leave the label out.
    QRect paintedRect();

Q_SIGNALS:
    void MouseDown(qint16& Button, qint16& Shift, float& X, float& Y);
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitToText();
    // One line of the caption: a PlainLine where there is one, else QLabel's own layout.
    class Line
    {
    public:
        Line() = default;
        explicit Line(const PlainLine* plain)
            : m_plain(plain)
        {
        }
        explicit Line(const QTextLine& text)
            : m_text(text)
        {
        }
        bool isValid() const { return m_plain || m_text.isValid(); }
        qreal naturalTextWidth() const { return m_plain ? m_plain->naturalTextWidth() : m_text.naturalTextWidth(); }
        qreal horizontalAdvance() const { return m_plain ? m_plain->advance() : m_text.horizontalAdvance(); }
        qreal height() const { return m_plain ? m_plain->height() : m_text.height(); }
        QList<QGlyphRun> glyphRuns() const
        {
            return m_plain ? QList<QGlyphRun>{m_plain->glyphRun()} : m_text.glyphRuns();
        }
        void draw(QPainter& painter, const QPointF& origin) const;

    private:
        const PlainLine* m_plain = nullptr;
        QTextLine m_text;
    };
    // The caption as QLabel lays out one line of plain text, kept until the text, the font
    // or the width to wrap at changes: the size to the text and the paint both come from
    // it. An invalid line for a text QLabel treats otherwise. A PlainLine only where
    // asked for (the paint asks under a transform that only moves).
    Line laidOutLine(qreal lineWidth, bool unshaped = true);
    // Where the paint draws that line (its origin, and whether it is clipped to the
    // contents, as QPainter::drawText decides under this transform); ByQLabel where the
    // paint is QLabel's own, Nothing for no text.
    enum class Placing { ByQLabel, Nothing, OneLine };
    Placing placeLine(const QTransform& transform, bool unshaped, Line& line, QPointF& origin, bool& clipped);
    // The border and a text of one line, from that layout; false, with nothing painted,
    // for anything else.
    bool paintLaidOut(QPainter& painter);

    bool m_transparent = false;
    bool m_autoSize = false;
    // Sized to its text when its hidden container is shown (see fitToText).
    bool m_fitPending = false;
    // What the last size to the text was measured from, and the size.
    QString m_fittedText;
    QFont m_fittedFont;
    QMargins m_fittedMargins;
    QSize m_fittedSize;
    // QLabel shapes its text afresh at every measure and every paint; this layout is kept.
    std::optional<PlainLine> m_plainLine;
    std::unique_ptr<QTextLayout> m_laidOut;
    QString m_laidOutText;
    QFont m_laidOutFont;
    qreal m_laidOutWidth = 0;
    bool m_laidOutUnshaped = true;
    bool m_laidOutValid = false;
    bool m_laidOutOneLine = false;
    // Around the line's glyphs, from its origin; found when first asked for.
    QRectF m_laidOutInk;
    bool m_laidOutInkValid = false;
};

} // namespace forms
