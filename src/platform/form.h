// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/twips.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace forms {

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

} // namespace forms
