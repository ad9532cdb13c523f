// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls.h"
#include "platform/text_line.h"

#include <QColor>
#include <QLabel>
#include <QPointF>
#include <QRect>
#include <QString>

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
    // A caption of one plain line measured from its laid-out line, the rest as QLabel
    // measures it. Qt asks this of a label it shows without a size, as a panel's
    // auto-sized labels are at their first showing; QLabel would shape the caption, and
    // with the narrowed units and the greyed time this kept the shaping engine's 0.6 MiB
    // resident once the detail panel had opened.
    QSize sizeHint() const override;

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
    // Sized to the laid-out line, or as QLabel measures a text it lays out its own way.
    // A label in a hidden container is sized when the container is shown.
    void fitToText();
    // Where the paint draws the caption: ByQLabel where QLabel paints it (a text greyed
    // by a style that does more than colour it, margins and indents, other directions, rich text, blanks at the end that
    // count when aligned right or centred, lines drawn through or along the text),
    // Nothing for no text, OneLine for m_line, at origin, clipped to the contents where
    // the line spills over them.
    enum class Placing { ByQLabel, Nothing, OneLine };
    Placing placeLine(bool unshaped, QPointF& origin, bool& clipped);
    // The border and a text of one line, from that layout; false, with nothing painted,
    // for anything else.
    bool paintLaidOut(QPainter& painter);

    bool m_transparent = false;
    bool m_autoSize = false;
    // QLabel shapes its text afresh at every measure and every paint; the label lays out
    // its caption once, for both.
    mutable TextLine m_line;
};

// A label with the name screen readers and tests find it by, placed in twips; the second
// also sized, for a label that does not size itself.
Label* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top);
Label* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width, int height);

} // namespace forms
