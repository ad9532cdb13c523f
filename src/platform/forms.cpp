// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms.h"

#include "platform/forms_accessible.h"
#include "platform/log.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtGui/qguiapplication_platform.h>

#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace forms {
namespace {

// The last twips written, kept on the widget so that a value between two pixels reads
// back as it was written.
constexpr const char* LeftProperty = "_forms_twips_left";
constexpr const char* TopProperty = "_forms_twips_top";
constexpr const char* WidthProperty = "_forms_twips_width";
constexpr const char* HeightProperty = "_forms_twips_height";

// Only a value between two pixels is kept: most lie on one, and a property of its own on
// every control of every window costs memory and a name lookup.
void keepTwips(QWidget& w, const char* property, int twips)
{
    if (twips % TwipsPerPixel != 0)
        w.setProperty(property, twips);
    else if (w.dynamicPropertyNames().contains(property))
        w.setProperty(property, QVariant()); // an older value between pixels must not read back
}

int readBack(const QWidget& w, const char* property, int pixels)
{
    if (!w.dynamicPropertyNames().contains(property))
        return pixels * TwipsPerPixel;
    const QVariant stored = w.property(property);
    if (stored.isValid() && TwipsToPixels(stored.toInt()) == pixels)
        return stored.toInt();
    return pixels * TwipsPerPixel;
}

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

// ---------------------------------------------------------------------------------------
// Frame hints for X11 window managers: the Motif property, five 32-bit fields (flags,
// functions, decorations, input mode, status), with the bits as Motif gives them.

constexpr char MotifHintsName[] = "_MOTIF_WM_HINTS";
constexpr std::uint32_t MWM_HINTS_FUNCTIONS = 1u << 0;
constexpr std::uint32_t MWM_HINTS_DECORATIONS = 1u << 1;
constexpr std::uint32_t MWM_FUNC_RESIZE = 1u << 1;
constexpr std::uint32_t MWM_FUNC_MOVE = 1u << 2;
constexpr std::uint32_t MWM_FUNC_CLOSE = 1u << 5;
constexpr std::uint32_t MWM_DECOR_BORDER = 1u << 1;
constexpr std::uint32_t MWM_DECOR_RESIZEH = 1u << 2;
constexpr std::uint32_t MWM_DECOR_TITLE = 1u << 3;
using MotifHints = std::array<std::uint32_t, 5>;
// Set in an event's response type when another client sent it (SendEvent).
constexpr std::uint8_t SentEventFlag = 0x80;

MotifHints motifHintsFor(FormBorder border, bool controlBox, bool resizable)
{
    const bool sizable = border == FormBorder::SizableToolWindow && resizable;
    std::uint32_t functions = MWM_FUNC_MOVE;
    std::uint32_t decorations = MWM_DECOR_BORDER | MWM_DECOR_TITLE;
    if (sizable) {
        functions |= MWM_FUNC_RESIZE;
        decorations |= MWM_DECOR_RESIZEH;
    }
    if (controlBox)
        functions |= MWM_FUNC_CLOSE;
    return {MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS, functions, decorations, 0, 0};
}

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool hasMotifHints(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom, const MotifHints& wanted)
{
    const auto fields = static_cast<std::uint32_t>(wanted.size());
    const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, atom, 0, fields), nullptr));
    if (!reply || reply->format != 32 || reply->value_len != fields)
        return false;
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::equal(wanted.begin(), wanted.end(), value);
}

// Window states of the extended window manager hints. A window's _NET_WM_STATE is its
// own property only while it is not mapped; once mapped, the window manager owns it and
// takes changes as client messages to the root.
struct NetWmAtoms
{
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t skipPager = XCB_ATOM_NONE;
    xcb_atom_t above = XCB_ATOM_NONE;
    xcb_atom_t maximizedVert = XCB_ATOM_NONE;
    xcb_atom_t maximizedHorz = XCB_ATOM_NONE;
    xcb_atom_t fullscreen = XCB_ATOM_NONE;
};

const NetWmAtoms* netWmAtoms(xcb_connection_t* connection)
{
    static xcb_connection_t* internedFor = nullptr;
    static NetWmAtoms atoms;
    if (internedFor != connection) {
        // All asked before any answer is awaited: one round trip to the server, not seven,
        // before the first window maps.
        const std::pair<xcb_atom_t*, const char*> names[] = {
            {&atoms.state, "_NET_WM_STATE"},
            {&atoms.skipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
            {&atoms.skipPager, "_NET_WM_STATE_SKIP_PAGER"},
            {&atoms.above, "_NET_WM_STATE_ABOVE"},
            {&atoms.maximizedVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
            {&atoms.maximizedHorz, "_NET_WM_STATE_MAXIMIZED_HORZ"},
            {&atoms.fullscreen, "_NET_WM_STATE_FULLSCREEN"},
        };
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[i].second)),
                                         names[i].second);
        for (std::size_t i = 0; i < std::size(names); ++i) {
            const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
                xcb_intern_atom_reply(connection, cookies[i], nullptr));
            *names[i].first = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        internedFor = connection;
    }
    return atoms.state != XCB_ATOM_NONE ? &atoms : nullptr;
}

std::vector<xcb_atom_t> netWmStates(xcb_connection_t* connection, xcb_window_t window, const NetWmAtoms& atoms)
{
    constexpr std::uint32_t MostStates = 64;
    const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atoms.state, XCB_ATOM_ATOM, 0, MostStates), nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return {};
    const auto* value = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    return {value, value + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t)};
}

bool holds(const std::vector<xcb_atom_t>& states, xcb_atom_t atom)
{
    return std::find(states.begin(), states.end(), atom) != states.end();
}

// What a form asks of the window manager: out of the taskbar and the pager, on top if
// it stays on top, and never maximised or full screen when its size is fixed.
struct WantedStates
{
    std::vector<xcb_atom_t> present;
    std::vector<xcb_atom_t> absent;
};

WantedStates wantedStates(const NetWmAtoms& atoms, bool onTop, bool sizeFixed)
{
    WantedStates wanted;
    wanted.present = {atoms.skipTaskbar, atoms.skipPager};
    if (onTop)
        wanted.present.push_back(atoms.above);
    if (sizeFixed)
        wanted.absent = {atoms.maximizedVert, atoms.maximizedHorz, atoms.fullscreen};
    return wanted;
}

bool statesAsWanted(const std::vector<xcb_atom_t>& states, const WantedStates& wanted)
{
    return std::all_of(wanted.present.begin(), wanted.present.end(), [&](xcb_atom_t a) { return holds(states, a); })
        && std::none_of(wanted.absent.begin(), wanted.absent.end(), [&](xcb_atom_t a) { return holds(states, a); });
}

// The window manager's request for one state change of a mapped window: action 0
// removes, 1 adds; source 1 is an ordinary application.
void sendNetWmState(xcb_connection_t* connection, xcb_window_t window, const NetWmAtoms& atoms, bool add,
                    xcb_atom_t state)
{
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms.state;
    event.data.data32[0] = add ? 1 : 0;
    event.data.data32[1] = state;
    event.data.data32[2] = 0;
    event.data.data32[3] = 1;
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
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

// ---------------------------------------------------------------------------------------

int TwipsToPixels(double twips)
{
    return static_cast<int>(std::lround(twips / TwipsPerPixel));
}

double PixelsToTwips(double pixels)
{
    return pixels * TwipsPerPixel;
}

int ScreenTwipsPerPixelX()
{
    return TwipsPerPixel;
}

int ScreenTwipsPerPixelY()
{
    return TwipsPerPixel;
}

int Left(const QWidget& w)
{
    return readBack(w, LeftProperty, w.x());
}

int Top(const QWidget& w)
{
    return readBack(w, TopProperty, w.y());
}

int Width(const QWidget& w)
{
    return readBack(w, WidthProperty, w.width());
}

int Height(const QWidget& w)
{
    return readBack(w, HeightProperty, w.height());
}

void setLeft(QWidget& w, int twips)
{
    keepTwips(w, LeftProperty, twips);
    w.move(TwipsToPixels(twips), w.y());
}

void setTop(QWidget& w, int twips)
{
    keepTwips(w, TopProperty, twips);
    w.move(w.x(), TwipsToPixels(twips));
}

void setWidth(QWidget& w, int twips)
{
    keepTwips(w, WidthProperty, twips);
    w.resize(TwipsToPixels(twips), w.height());
}

void setHeight(QWidget& w, int twips)
{
    keepTwips(w, HeightProperty, twips);
    w.resize(w.width(), TwipsToPixels(twips));
}

void Move(QWidget& w, int left, int top)
{
    keepTwips(w, LeftProperty, left);
    keepTwips(w, TopProperty, top);
    w.move(TwipsToPixels(left), TwipsToPixels(top));
}

void Move(QWidget& w, int left, int top, int width, int height)
{
    Move(w, left, top);
    keepTwips(w, WidthProperty, width);
    keepTwips(w, HeightProperty, height);
    w.resize(TwipsToPixels(width), TwipsToPixels(height));
}

bool Visible(const QWidget& w)
{
    const QWidget* parent = w.parentWidget();
    return parent && !w.isWindow() ? w.isVisibleTo(parent) : w.isVisible();
}

void setVisible(QWidget& w, bool visible)
{
    w.setVisible(visible);
}

// ---------------------------------------------------------------------------------------

QColor systemColor(SystemColor which)
{
    const QPalette palette = QApplication::palette();
    switch (which) {
    case SystemColor::ButtonFace:
        return palette.color(QPalette::Button);
    case SystemColor::ButtonText:
        return palette.color(QPalette::ButtonText);
    case SystemColor::Window:
        return palette.color(QPalette::Base);
    case SystemColor::WindowText:
        return palette.color(QPalette::Text);
    case SystemColor::CaptionText:
        return palette.color(QPalette::HighlightedText);
    case SystemColor::GrayText:
        return palette.color(QPalette::Disabled, QPalette::Text);
    }
    return palette.color(QPalette::Button);
}

namespace {

// Relative luminance of an sRGB colour, 0 for black to 1 for white.
double luminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextOn(const QColor& background, const QColor& preferred)
{
    if (contrastRatio(preferred, background) >= ReadableContrast)
        return preferred;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QColor readableBackgroundFor(const QList<QColor>& texts, const QColor& preferred)
{
    const auto worst = [&texts](const QColor& background) {
        double least = 21;
        for (const QColor& text : texts)
            least = std::min(least, contrastRatio(text, background));
        return least;
    };
    if (worst(preferred) >= ReadableContrast)
        return preferred;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    return worst(black) >= worst(white) ? black : white;
}

// ---------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------

Timer::Timer(QObject* parent, int intervalMs, bool enabled)
    : QObject(parent)
    , m_interval(intervalMs)
    , m_enabled(enabled)
{
    m_timer.setParent(this);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::Tick);
    apply();
}

void Timer::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    apply();
}

void Timer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    apply();
}

void Timer::setTimerType(Qt::TimerType type)
{
    // QTimer takes a new type only at its next start.
    m_timer.setTimerType(type);
    apply();
}

void Timer::apply()
{
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

// ---------------------------------------------------------------------------------------

void DoEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void installWidgetMessageBoxes()
{
    setMsgBoxHandler([](const QString& title, const QString& text, MsgIcon icon) {
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        if (icon == MsgIcon::Information)
            shown = QMessageBox::Information;
        else if (icon == MsgIcon::Critical)
            shown = QMessageBox::Critical;
        QMessageBox box(shown, title, text, QMessageBox::Ok);
        box.exec();
    });
}

QString CurDir()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

QString TimeText(const QTime& time)
{
    // The long format may end in a time zone ("t"), which a time of day does not show.
    // The system locale does not change while we run, so the format is worked out once.
    static const QString kept = [] {
        const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
        QString result;
        bool quoted = false;
        for (const QChar c : format) {
            if (c == u'\'')
                quoted = !quoted;
            if (!quoted && c == u't')
                continue;
            result += c;
        }
        return result.trimmed();
    }();
    return QLocale::system().toString(time, kept);
}

QString TimeText(std::chrono::system_clock::time_point moment)
{
    // TZ is left as it is: without it, every local time asked for looks at /etc/localtime
    // again (a stat, about a microsecond), which is what lets a change of zone show.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch());
    return TimeText(QDateTime::fromMSecsSinceEpoch(milliseconds.count(), Qt::LocalTime).time());
}

} // namespace forms
