// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/text_line.h"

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

class TextBox final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextBox)

public:
    explicit TextBox(QWidget* parent, const QString& text = {});

    QString Text() const { return text(); }
    void setForeColor(const QColor& color);
    void setBackColor(const QColor& color);
    void setAlignment(Alignment alignment);
    void SetFocus() { setFocus(Qt::OtherFocusReason); }

Q_SIGNALS:
    void LostFocus();

protected:
    void focusOutEvent(QFocusEvent* event) override;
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
