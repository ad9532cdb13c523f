// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The forms toolkit the windows are built on, over Qt Widgets: forms with load and
// unload, geometry in twips, the controls the windows use, fonts by their face names,
// timers, the yield and a few system values. Message boxes are in msgbox.h, number
// texts and conversions in numbers.h.

#include "platform/plain_line.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTextLayout>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace forms {

// ---------------------------------------------------------------------------------------
// Twips: 1/1440 inch. We fix 96 logical dots per inch; Qt scales for HiDPI screens.

inline constexpr int TwipsPerPixel = 15;

int TwipsToPixels(double twips); // nearest pixel
double PixelsToTwips(double pixels);
int ScreenTwipsPerPixelX();
int ScreenTwipsPerPixelY();

// Placement of any widget in twips: a form's left/top place its frame corner, a
// control's place it in its container; width and height are the client area. The value
// last written reads back as written while the widget still has the pixel size it gave,
// so 4700 twips (313.33 px) reads back as 4700, not 4695.
int Left(const QWidget& w);
int Top(const QWidget& w);
int Width(const QWidget& w);
int Height(const QWidget& w);
void setLeft(QWidget& w, int twips);
void setTop(QWidget& w, int twips);
void setWidth(QWidget& w, int twips);
void setHeight(QWidget& w, int twips);
void Move(QWidget& w, int left, int top);
void Move(QWidget& w, int left, int top, int width, int height);

// A control's own Visible flag (true while its container is still hidden).
bool Visible(const QWidget& w);
void setVisible(QWidget& w, bool visible);

// ---------------------------------------------------------------------------------------
// Colours

inline QColor RGB(int red, int green, int blue)
{
    return QColor(red, green, blue);
}

// The desktop's colours of these names (from the application palette).
enum class SystemColor { ButtonFace, ButtonText, Window, WindowText, CaptionText, GrayText };
QColor systemColor(SystemColor which);

// How well one colour reads on the other, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// What ordinary text needs to stay readable.
inline constexpr double ReadableContrast = 4.5;
// The text colour for a control whose background is fixed: the desktop's own while it
// reads well there, else black or white, whichever reads better. Under a dark palette the
// desktop's light text would otherwise land on the light fixed backgrounds.
QColor readableTextOn(const QColor& background, const QColor& preferred);
// The other way round, for a surface whose texts have fixed colours: the desktop's colour
// while every text reads well on it, else black or white, whichever serves the least
// readable text better.
QColor readableBackgroundFor(const QList<QColor>& texts, const QColor& preferred);

// ---------------------------------------------------------------------------------------
// Fonts by the face names the windows use ("MS Sans Serif", "MS Serif", "Times New Roman",
// "Arial", "Comic Sans MS"); a face this machine lacks is replaced by an installed
// look-alike. Points are taken at 96 dpi, like twips, so text keeps its size against
// the controls: 8.25 pt is 11 px. A stretch other than 100 narrows the face as a layout
// that is tight needs it; a look-alike is then narrowed to that face's narrowed widths.

QString fontFamilyFor(const QString& face);
QFont Font(const QString& face, double points, bool bold = false, int stretch = QFont::Unstretched);
// "MS Sans Serif" 8.25, what a form and its controls use unless told otherwise.
QFont defaultFont();

// ---------------------------------------------------------------------------------------
// Forms

enum class FormBorder {
    SizableToolWindow, // title bar, resizable, small caption
    FixedDialog,       // title bar, fixed size
    None,              // no frame at all
};

class Form;

// Called when the count of loaded forms falls to 0 after it has been above 0; queued to
// the event loop and called only if no form has been loaded again by then.
using NoFormLoadedHandler = std::function<void()>;
NoFormLoadedHandler setNoFormLoadedHandler(NoFormLoadedHandler handler);
// The program's rule: it ends when no form is loaded (QApplication::quit); also stops
// Qt from quitting when the last window merely closes.
void quitWhenNoFormLoaded();
int loadedFormCount();
// Deletes every form object still alive, loaded or not, without running handlers;
// for the end of main and of tests.
void deleteAllForms();

// The base of every form. Forms live on the heap (the toolkit deletes a form after its
// unload), are windows of their own, and never appear in the taskbar.
//
// Load() runs Form_Load to its end before it returns; Unload() runs Form_Unload to its
// end, hides the form and deletes it later (deleteLater), so a handler may unload its
// own form; after Unload the caller touches the form no more. Unload of a form that is
// not loaded does nothing. A close asked by the window manager unloads a form with a
// control box and is refused by one without; the program's own close() and the
// application's quit unload either kind.
//
// On X11 the window manager is told exactly what the frame allows (move, resize for a
// sizable frame that is resizable, close only with a control box; never minimise or
// maximise), and a form of fixed size has it as its minimum and maximum size. Window
// managers that ignore all that (maximise, full screen, a resize from outside) see a
// fixed-size form go back to the size the program gave it, once per change they make.
// Every form asks to be left out of the taskbar and the pager.
class Form : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form)

public:
    enum class State { Created, Loading, Loaded, Unloading, Unloaded };

    explicit Form(FormBorder border = FormBorder::SizableToolWindow);
    ~Form() override;

    void Load(); // does nothing if the form was loaded before
    void Unload();
    bool isLoaded() const { return m_state == State::Loading || m_state == State::Loaded; }
    State state() const { return m_state; }

    // Loads the form if needed, then shows it (modeless), also out of a minimised state.
    void Show();
    void Hide();
    // Whether the user can see it: shown and not minimised.
    bool Visible() const { return isVisible() && !isMinimized(); }
    // Showing a form that was never loaded loads it first; a form after its unload
    // stays hidden.
    void setVisible(bool visible) override;

    QString Caption() const;
    void setCaption(const QString& caption);

    int Left() const { return forms::Left(*this); }
    int Top() const { return forms::Top(*this); }
    int Width() const { return forms::Width(*this); }
    int Height() const { return forms::Height(*this); }
    void setLeft(int twips) { forms::setLeft(*this, twips); }
    void setTop(int twips) { forms::setTop(*this, twips); }
    void setWidth(int twips);
    void setHeight(int twips);

    FormBorder borderStyle() const { return m_border; }
    // The close button in the title bar ("control box"); on by default.
    void setControlBox(bool on);
    // Whether the window manager may size the form, maximising included; on by default,
    // never for a fixed dialog. setWidth and setHeight size it either way.
    void setResizable(bool on);
    void setBackColor(const QColor& color);
    QColor BackColor() const;

    // A persistent drawing surface ("auto redraw"): what is drawn into surface() stays
    // there, is painted as the form's background and can be read back pixel by pixel.
    // Enabling it makes a surface of the form's client size (at least 1 x 1) in the
    // back colour; it grows, never shrinks, with the form.
    void setAutoRedraw(bool on);
    bool AutoRedraw() const { return m_autoRedraw; }
    QImage& surface() { return m_surface; }
    void Cls(); // fills the surface with the back colour

protected:
    virtual void Form_Load() { }
    virtual void Form_Unload() { }
    // Each time the form becomes the active window.
    virtual void Form_Activate() { }

    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWindowFlags();
    bool sizeFixed() const;
    // A fixed form's size as the program sets it, and the one it goes back to.
    void keepSize(const QSize& size);
    // X11 only: the window states every form asks for, written before the window is
    // mapped, when window managers read them.
    void applyNetWmStateBeforeMap();
    // Puts back what the window manager changed on its own, once its change has settled.
    void scheduleHoldLayout();
    void holdLayout();
    // X11 only; Qt writes its own frame hints whenever it makes or re-flags the window.
    void applyFrameHints();
    void growSurface();

    State m_state = State::Created;
    FormBorder m_border = FormBorder::SizableToolWindow;
    bool m_controlBox = true;
    bool m_resizable = true;
    bool m_autoRedraw = false;
    QImage m_surface;
    std::uint32_t m_frameHintsAtom = 0; // X11 atom, interned at the first write
    QSize m_keptSize;                   // pixels; only for a fixed size
    bool m_undoPending = false;         // an undo's size, checked once the manager has settled
    bool m_ownResize = false;
    QTimer m_holdTimer;
    // A window manager that insists gets its way after a few undos, not a fight.
    QElapsedTimer m_holdBurst;
    int m_holdsInBurst = 0;
};

// A form reached by name that comes into being at first use:
//     forms::NamedForm<frmPop> frmPop;  ...  frmPop().Show();
// A use after the form's unload makes a new one, as the first use did.
template <class T> class NamedForm final
{
public:
    NamedForm() = default;
    NamedForm(const NamedForm&) = delete;
    NamedForm& operator=(const NamedForm&) = delete;

    T& operator()()
    {
        if (!m_form || m_form->state() == Form::State::Unloading || m_form->state() == Form::State::Unloaded)
            m_form = new T(); // deleted by the toolkit after its unload, or by deleteAllForms
        return *m_form;
    }
    // The current instance, or nullptr; never creates one.
    T* existing() const
    {
        if (!m_form || m_form->state() == Form::State::Unloading || m_form->state() == Form::State::Unloaded)
            return nullptr;
        return m_form.data();
    }

private:
    QPointer<T> m_form;
};

// ---------------------------------------------------------------------------------------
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

// A PNG picture from a file or a resource. Read as PNG outright: a reader left to guess
// the format loads every image format plugin Qt has to ask it.
QPixmap LoadPicture(const QString& path);
// The same, read once for the application's lifetime and shared: the program's icon,
// which every form shows.
const QPixmap& SharedPicture(const QString& path);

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

// ---------------------------------------------------------------------------------------
// Timers: Interval in milliseconds and Enabled; a tick comes from the event loop. An
// interval of 0 holds the timer still; writing Interval, Enabled = true or the timer type
// starts the count afresh. Precise unless told otherwise: a coarse timer may tick up to 5 %
// of the interval early or late, so that wake-ups of the system can be shared.

class Timer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Timer)

public:
    explicit Timer(QObject* parent, int intervalMs = 0, bool enabled = false);

    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    Qt::TimerType timerType() const { return m_timer.timerType(); }
    void setTimerType(Qt::TimerType type);

Q_SIGNALS:
    void Tick();

private:
    void apply();

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = false;
};

// ---------------------------------------------------------------------------------------
// Services

// Handles the pending events and returns. Handlers may run inside it (timers, clicks),
// so whatever the caller holds may have changed when it returns; forms unloaded during
// it are not deleted before the caller's own event ends.
void DoEvents();

// Sets the message-box handler to a modal QMessageBox: OK button, the icon asked for,
// the application's title.
void installWidgetMessageBoxes();

QString CurDir();
// The time of day as text in the system's long time format, without a time zone.
QString TimeText(const QTime& time);
// The time of day of a moment, in the zone the system has when asked: a zone changed
// while we run (a laptop that travels) shows at once.
QString TimeText(std::chrono::system_clock::time_point moment);

} // namespace forms
