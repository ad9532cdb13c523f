// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/form.h"

#include "platform/fonts.h"
#include "platform/forms_accessible.h"
#include "platform/frame_hints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScopedValueRollback>

#include <exception>
#include <utility>
#include <vector>

namespace forms {
namespace {

int g_loadedForms = 0;

NoFormLoadedHandler& noFormLoadedHandler()
{
    static NoFormLoadedHandler handler;
    return handler;
}

std::vector<QPointer<Form>>& allForms()
{
    static std::vector<QPointer<Form>> forms;
    return forms;
}

void formLoaded()
{
    ++g_loadedForms;
}

void formUnloaded()
{
    --g_loadedForms;
    if (g_loadedForms != 0 || !noFormLoadedHandler() || !QCoreApplication::instance())
        return;
    // Queued, so that the unload under way (and whatever called it) ends first, and a form
    // loaded in the meantime keeps the program alive.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            const NoFormLoadedHandler handler = noFormLoadedHandler();
            if (g_loadedForms == 0 && handler)
                handler();
        },
        Qt::QueuedConnection);
}

// Undos of the window manager's changes, at most this many within that many ms.
constexpr int HoldsPerBurst = 3;
// How long the window manager's events must have stopped before an undo.
constexpr int HoldSettleMs = 80;
constexpr qint64 HoldBurstMs = 2000;
constexpr Qt::WindowStates SizingStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// Runs its action when the scope is left by an exception.
template <class F> class OnException final
{
public:
    explicit OnException(F action)
        : m_action(std::move(action))
    {
    }
    ~OnException()
    {
        if (std::uncaught_exceptions() > m_count)
            m_action();
    }
    OnException(const OnException&) = delete;
    OnException& operator=(const OnException&) = delete;

private:
    F m_action;
    int m_count = std::uncaught_exceptions();
};

} // namespace

NoFormLoadedHandler setNoFormLoadedHandler(NoFormLoadedHandler handler)
{
    NoFormLoadedHandler previous = std::move(noFormLoadedHandler());
    noFormLoadedHandler() = std::move(handler);
    return previous;
}

void quitWhenNoFormLoaded()
{
    // Hidden forms and tool windows do not count for Qt's own rule; ours replaces it.
    QApplication::setQuitOnLastWindowClosed(false);
    setNoFormLoadedHandler([] { QCoreApplication::quit(); });
}

int loadedFormCount()
{
    return g_loadedForms;
}

void deleteAllForms()
{
    const std::vector<QPointer<Form>> forms = std::exchange(allForms(), {});
    for (const QPointer<Form>& form : forms)
        delete form.data();
}

Form::Form(FormBorder border)
    : QWidget(nullptr)
    , m_border(border)
{
    setFont(defaultFont());
    applyWindowFlags();
    installAccessibleForms();
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(HoldSettleMs);
    connect(&m_holdTimer, &QTimer::timeout, this, &Form::holdLayout);
    auto& forms = allForms();
    std::erase_if(forms, [](const QPointer<Form>& f) { return f.isNull(); });
    forms.emplace_back(this);
}

Form::~Form()
{
    // Deleted without an unload (deleteAllForms, or its owner let it go): no handler runs.
    if (isLoaded())
        --g_loadedForms;
}

void Form::Load()
{
    if (m_state != State::Created)
        return;
    m_state = State::Loading;
    formLoaded();
    // A load that fails leaves no form behind: not loaded, hidden, deleted later, and
    // no unload handler, since the form never finished its load.
    const OnException dropForm([this] {
        if (m_state == State::Loading) {
            m_state = State::Unloaded;
            QWidget::setVisible(false);
            deleteLater();
            formUnloaded();
        }
    });
    Form_Load();
    if (m_state == State::Loading)
        m_state = State::Loaded;
}

void Form::Unload()
{
    if (!isLoaded())
        return;
    m_state = State::Unloading;
    const auto finish = [this] {
        QWidget::setVisible(false);
        m_state = State::Unloaded;
        deleteLater();
        formUnloaded();
    };
    {
        const OnException finishAnyway(finish);
        Form_Unload();
    }
    finish();
}

void Form::Show()
{
    // Forms have no taskbar entry to bring a minimised one back from: showing it does.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    setVisible(true);
}

void Form::Hide()
{
    setVisible(false);
}

void Form::setVisible(bool visible)
{
    if (visible) {
        if (m_state == State::Created)
            Load();
        if (!isLoaded())
            return;
    }
    QWidget::setVisible(visible);
    // Qt sends what it has asked of the display when its event loop next runs: a window
    // shown in the middle of the start would wait for the rest of the start to appear.
    if (visible && testAttribute(Qt::WA_WState_Created))
        if (xcb_connection_t* connection = x11Connection())
            xcb_flush(connection);
}

QString Form::Caption() const
{
    return windowTitle();
}

void Form::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

bool Form::sizeFixed() const
{
    return m_border == FormBorder::FixedDialog || !m_resizable;
}

// A fixed size reaches the window manager as equal minimum and maximum sizes in the size
// hints, the one thing every manager honours (some draw a maximise button whatever the
// frame hints say).
void Form::setWidth(int twips)
{
    if (!sizeFixed()) {
        forms::setWidth(*this, twips);
        return;
    }
    const QSize from = m_keptSize.isValid() ? m_keptSize : size();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    forms::setWidth(*this, twips);
    keepSize(QSize(width(), from.height()));
}

void Form::setHeight(int twips)
{
    if (!sizeFixed()) {
        forms::setHeight(*this, twips);
        return;
    }
    const QSize from = m_keptSize.isValid() ? m_keptSize : size();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    forms::setHeight(*this, twips);
    keepSize(QSize(from.width(), height()));
}

void Form::keepSize(const QSize& size)
{
    m_keptSize = size;
    // The window manager's answer to this resize is ours, not a change to undo.
    const QScopedValueRollback own(m_ownResize, true);
    setFixedSize(size);
}

void Form::setResizable(bool on)
{
    m_resizable = on;
    if (sizeFixed()) {
        keepSize(m_keptSize.isValid() ? m_keptSize : size());
    } else {
        m_keptSize = QSize();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    applyFrameHints();
}

void Form::setControlBox(bool on)
{
    m_controlBox = on;
    applyWindowFlags();
}

void Form::applyWindowFlags()
{
    // Qt::Tool keeps a form out of most taskbars; the skip-taskbar state (see
    // applyNetWmStateBeforeMap) out of the others.
    Qt::WindowFlags flags = Qt::Tool;
    if (m_border == FormBorder::None) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (m_controlBox)
            flags |= Qt::WindowCloseButtonHint;
    }
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible)
        QWidget::setVisible(true);
    applyFrameHints();
}

void Form::applyFrameHints()
{
    // A frameless form keeps what Qt gives it: no decorations at all.
    if (m_border == FormBorder::None || !testAttribute(Qt::WA_WState_Created))
        return;
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr)
        return;
    if (m_frameHintsAtom == XCB_ATOM_NONE)
        m_frameHintsAtom = internAtom(connection, MotifHintsName);
    if (m_frameHintsAtom == XCB_ATOM_NONE)
        return;
    const MotifHints hints = motifHintsFor(m_border, m_controlBox, m_resizable);
    const auto window = static_cast<xcb_window_t>(winId());
    // Our own write comes back as a property change too; leave it be when it holds.
    if (hasMotifHints(connection, window, m_frameHintsAtom, hints))
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, m_frameHintsAtom, m_frameHintsAtom, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
    xcb_flush(connection);
}

void Form::setBackColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    setAutoFillBackground(true);
}

QColor Form::BackColor() const
{
    return palette().color(QPalette::Window);
}

void Form::setAutoRedraw(bool on)
{
    m_autoRedraw = on;
    if (on)
        growSurface();
}

void Form::Cls()
{
    growSurface();
    m_surface.fill(BackColor());
    update();
}

void Form::growSurface()
{
    const QSize wanted = size().expandedTo(QSize(1, 1));
    if (!m_surface.isNull() && m_surface.width() >= wanted.width() && m_surface.height() >= wanted.height())
        return;
    QImage grown(wanted.expandedTo(m_surface.size()), QImage::Format_RGB32);
    grown.fill(BackColor());
    if (!m_surface.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, m_surface);
    }
    m_surface = std::move(grown);
}

bool Form::event(QEvent* event)
{
    // Qt writes its own frame hints when it makes the native window; the show comes
    // before the window is mapped, which is when window managers read them.
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
        applyFrameHints();
    if (event->type() == QEvent::Show)
        applyNetWmStateBeforeMap();
    return QWidget::event(event);
}

void Form::applyNetWmStateBeforeMap()
{
    if (!testAttribute(Qt::WA_WState_Created))
        return;
    const bool fixed = sizeFixed() && m_keptSize.isValid();
    // A form hidden while the window manager had it maximised would come back so.
    if (fixed) {
        if (windowState() & SizingStates)
            setWindowState(windowState() & ~SizingStates);
        if (size() != m_keptSize) {
            const QScopedValueRollback own(m_ownResize, true);
            resize(m_keptSize);
        }
    }
    xcb_connection_t* connection = x11Connection();
    const NetWmAtoms* atoms = connection != nullptr ? netWmAtoms(connection) : nullptr;
    if (atoms == nullptr)
        return;
    const auto window = static_cast<xcb_window_t>(winId());
    const WantedStates wanted = wantedStates(*atoms, false, fixed);
    std::vector<xcb_atom_t> states = netWmStates(connection, window, *atoms);
    if (statesAsWanted(states, wanted))
        return;
    // Qt adds its own states (on top among them) to what it finds here when it maps the
    // window.
    std::erase_if(states, [&](xcb_atom_t a) { return holds(wanted.absent, a); });
    for (const xcb_atom_t a : wanted.present)
        if (!holds(states, a))
            states.push_back(a);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms->state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
}

void Form::scheduleHoldLayout()
{
    if (!isLoaded() || !isVisible() || isMinimized())
        return;
    // A window manager makes one change in several steps (some maximise one way, then the
    // other), each with its own events: the undo waits until they stop.
    m_holdTimer.start();
}

void Form::holdLayout()
{
    if (!isLoaded() || !isVisible() || isMinimized() || !testAttribute(Qt::WA_WState_Created)) {
        m_undoPending = false;
        return;
    }
    const bool fixed = sizeFixed() && m_keptSize.isValid();
    const Qt::WindowStates taken = fixed ? windowState() & SizingStates : Qt::WindowStates();
    const bool resized = fixed && size() != m_keptSize;
    xcb_connection_t* connection = x11Connection();
    const NetWmAtoms* atoms = connection != nullptr ? netWmAtoms(connection) : nullptr;
    const auto window = static_cast<xcb_window_t>(winId());
    std::vector<xcb_atom_t> states;
    WantedStates wanted;
    bool statesOff = false;
    if (atoms != nullptr) {
        states = netWmStates(connection, window, *atoms);
        wanted = wantedStates(*atoms, windowFlags().testFlag(Qt::WindowStaysOnTopHint), fixed);
        statesOff = !statesAsWanted(states, wanted);
    }
    const auto askStates = [&] {
        if (!statesOff)
            return;
        const auto askedByQt = [&](xcb_atom_t a) {
            return ((taken & Qt::WindowMaximized) && (a == atoms->maximizedVert || a == atoms->maximizedHorz))
                || ((taken & Qt::WindowFullScreen) && a == atoms->fullscreen);
        };
        for (const xcb_atom_t a : wanted.absent)
            if (holds(states, a) && !askedByQt(a))
                sendNetWmState(connection, window, *atoms, false, a);
        for (const xcb_atom_t a : wanted.present)
            if (!holds(states, a))
                sendNetWmState(connection, window, *atoms, true, a);
    };
    if (m_undoPending && !taken) {
        // What a manager left after it took its state away, as part of that undo.
        m_undoPending = false;
        askStates();
        if (resized) {
            const QScopedValueRollback own(m_ownResize, true);
            resize(m_keptSize);
        }
        if (connection != nullptr)
            xcb_flush(connection);
        return;
    }
    if (!taken && !resized && !statesOff)
        return;
    if (!m_holdBurst.isValid() || m_holdBurst.hasExpired(HoldBurstMs)) {
        m_holdBurst.start();
        m_holdsInBurst = 0;
    }
    if (m_holdsInBurst >= HoldsPerBurst)
        return;
    ++m_holdsInBurst;
    askStates();
    if (taken) {
        // A window manager that takes a state away puts the window back where and as it
        // was before; a size it leaves otherwise follows once its change has settled.
        setWindowState(windowState() & ~SizingStates); // Qt asks the window manager
        m_undoPending = true;
        m_holdTimer.start();
    } else if (resized) {
        const QScopedValueRollback own(m_ownResize, true);
        resize(m_keptSize);
    }
    if (connection != nullptr)
        xcb_flush(connection);
}

bool Form::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (eventType == "xcb_generic_event_t") {
        const auto* generic = static_cast<const xcb_generic_event_t*>(message);
        if ((generic->response_type & ~SentEventFlag) == XCB_PROPERTY_NOTIFY && testAttribute(Qt::WA_WState_Created)) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(generic);
            if (change->window == static_cast<xcb_window_t>(winId())) {
                // Qt also rewrites the hints when a live window takes new flags
                // (QWindow::setFlags), with no event of its own: the property change is
                // where we see it.
                if (m_frameHintsAtom != XCB_ATOM_NONE && change->atom == m_frameHintsAtom
                    && change->state == XCB_PROPERTY_NEW_VALUE)
                    applyFrameHints();
                // The window manager rewrites the states of a mapped window as it likes
                // (some drop on top for full screen).
                xcb_connection_t* connection = x11Connection();
                const NetWmAtoms* atoms = connection != nullptr ? netWmAtoms(connection) : nullptr;
                if (atoms != nullptr && change->atom == atoms->state)
                    scheduleHoldLayout();
            }
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void Form::closeEvent(QCloseEvent* event)
{
    // Only a close from outside comes spontaneously: the window manager's close button,
    // Alt+F4, a taskbar. A form without a control box offers none, so it stays; the
    // program's own close() and the application's quit still unload it.
    if (!m_controlBox && event->spontaneous()) {
        event->ignore();
        return;
    }
    // The form goes away by its unload (deleteLater). The close counts as done once the
    // form is unloaded: the application's quit closes window after window and gives up
    // at the first one that refuses.
    Unload();
    event->setAccepted(!isLoaded());
}

void Form::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_state == State::Loaded)
        Form_Activate();
    // Minimised is no fault: the form comes back from it at its size.
    if (event->type() == QEvent::WindowStateChange && sizeFixed() && (windowState() & SizingStates))
        scheduleHoldLayout();
}

void Form::paintEvent(QPaintEvent* event)
{
    if (!m_autoRedraw || m_surface.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(event->rect(), m_surface, event->rect());
}

void Form::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_autoRedraw)
        growSurface();
    if (sizeFixed() && m_keptSize.isValid() && !m_ownResize && event->size() != m_keptSize)
        scheduleHoldLayout();
}

} // namespace forms
