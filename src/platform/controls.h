// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/text_line.h"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <stdexcept>

namespace forms {

// Controls. Every control is a QWidget child of its form or user control; place it with
// the twips functions above. Mouse events carry Button (1 left, 2 right, 4 middle), Shift
// (1 shift, 2 ctrl, 4 alt) and X, Y in twips relative to the control, by reference, as
// the handlers of the system expect.

enum class Alignment { Left, Right, Center };

// Lightweight controls (labels, images, lines) are painted on their container beneath
// every windowed control (buttons, text boxes, picture boxes, frames); call this after
// a container's controls are made to give them that order. Their order among
// themselves stays.
void lowerLightweightControls(QWidget& container);

// A text box holds the text the program writes itself and draws it from its own layout
// while nobody can edit or select it; a QLineEdit is made, laid over the box and given the
// text when the box takes the focus, a press, a drag or a context menu, or when a screen
// reader is listening, and hidden again at the next text the box may hold. A rate box is
// written at every tick, and QLineEdit shapes each new text and lays it out again to paint
// it: with the box's own line, two windows on LED bars under 5 MB/s took 1.32 times the CPU
// of the bare Qt program instead of 1.46, and 29.9 MiB resident instead of 30.8
// (bench/side-by-side --mode leds --runs 3, medians of the runs' ratios). Even an empty
// QLineEdit lays out its text as it is made, which brings in the text engine and a font
// of its own: with no QLineEdit until the hand-over, the same two windows took 29.1 MiB
// resident instead of 29.8, 1.19 times the bare Qt program instead of 1.21 (the same
// command, a Release build).
class TextBox final : public QWidget, private QAccessible::ActivationObserver
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextBox)

public:
    explicit TextBox(QWidget* parent, const QString& text = {});
    ~TextBox() override;

    QString Text() const;
    QString text() const { return Text(); }
    void setText(const QString& text);
    void setForeColor(const QColor& color);
    void setBackColor(const QColor& color);
    void setAlignment(Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    void SetFocus() { setFocus(Qt::OtherFocusReason); }
    // The QLineEdit that edits the text, made and handed the text now if need be, for what
    // the box does not offer itself (an echo mode, a placeholder, a mask, a selection).
    QLineEdit& edit();
    // The QLineEdit while it holds the text; none while the box draws the text itself.
    QLineEdit* holdingEdit() const;

Q_SIGNALS:
    void LostFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Edit;

    void accessibilityActiveChanged(bool active) override;
    // Whether the box may keep this text and draw it itself.
    bool mayKeep(const QString& text) const;
    // Makes the edit if need be, gives it the text and lays it over the box; a focus the
    // box holds moves into it for this reason.
    void handOver(Qt::FocusReason reason = Qt::OtherFocusReason);
    void editLostFocus(const QFocusEvent& event);
    void nameEditForReaders();
    bool paintKept(QPainter& painter);

    QString m_text;
    Edit* m_edit = nullptr;
    // Whether the edit is shown and holds the text, and from then on the edits.
    bool m_handedOver = false;
    bool m_readerListening = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    TextLine m_line;
    // How far the line is moved left in the box, as QLineEdit moves it.
    int m_hscroll = 0;
};

class CommandButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandButton)

public:
    explicit CommandButton(QWidget* parent, const QString& caption = {});

    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    // The graphical style: a flat face in this colour.
    void setBackColor(const QColor& color);
    void setToolTipText(const QString& tip) { setToolTip(tip); }

Q_SIGNALS:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The caption as a PlainLine, kept until the caption or the font changes; none where
    // the style draws it its own way.
    const PlainLine* plainCaption();

    std::optional<PlainLine> m_plainCaption;
    QString m_plainCaptionText;
    QFont m_plainCaptionFont;
    const QStyle* m_plainCaptionStyle = nullptr;
    bool m_plainCaptionValid = false;
};

// A container with an optional etched border and a caption on it.
class Frame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Frame)

public:
    explicit Frame(QWidget* parent, const QString& caption = {});

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    void setBorder(bool on);
    void setBackColor(const QColor& color);
    void setForeColor(const QColor& color); // the caption's colour

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    bool m_border = true;
    QColor m_back;
    QColor m_fore;
};

// A windowed surface in a solid back colour, with an optional picture at its top left.
class PictureBox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureBox)

public:
    explicit PictureBox(QWidget* parent);

    void setBackColor(const QColor& color);
    QColor BackColor() const { return m_back; }
    void setPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return m_picture; }
    void setBorder(bool on);

Q_SIGNALS:
    // Also raised from outside (the tray delivers its callbacks as mouse moves).
    void MouseMove(qint16& Button, qint16& Shift, float& X, float& Y);
    void MouseDown(qint16& Button, qint16& Shift, float& X, float& Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_back;
    QPixmap m_picture;
    bool m_border = false;
};

// A picture without a window of its own, shown at its own size or stretched.
class Image final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Image)

public:
    explicit Image(QWidget* parent);

    void setPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return m_picture; }
    void setStretch(bool on);

Q_SIGNALS:
    void MouseDown(qint16& Button, qint16& Shift, float& X, float& Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
    bool m_stretch = false;
};

// A straight line on its container, end points in single-precision twips. It takes no
// mouse input and covers only its own bounding box.
class Line final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Line)

public:
    Line(QWidget* parent, float x1, float y1, float x2, float y2);

    float X1() const { return m_x1; }
    float Y1() const { return m_y1; }
    float X2() const { return m_x2; }
    float Y2() const { return m_y2; }
    void setEnds(float x1, float y1, float x2, float y2);
    void setBorderColor(const QColor& color);
    QColor BorderColor() const { return m_color; }
    void setBorderWidth(int pixels);
    int BorderWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    float m_x1 = 0;
    float m_y1 = 0;
    float m_x2 = 0;
    float m_y2 = 0;
    QColor m_color = Qt::black;
    int m_width = 1;
};

// Numbered controls (picLED(0) .. picLED(10)). The controls belong to their container;
// the array only names them.
template <class T> class ControlArray final
{
public:
    void set(int index, T* control) { m_items[index] = control; }
    T& operator()(int index) const
    {
        const auto it = m_items.find(index);
        if (it == m_items.end() || !it->second)
            throw std::out_of_range("Control array element does not exist");
        return *it->second;
    }
    bool contains(int index) const { return m_items.count(index) != 0 && m_items.at(index); }
    int LBound() const { return m_items.empty() ? 0 : m_items.begin()->first; }
    int UBound() const { return m_items.empty() ? -1 : m_items.rbegin()->first; }
    int Count() const { return static_cast<int>(m_items.size()); }

private:
    std::map<int, QPointer<T>> m_items;
};

} // namespace forms
