// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/frame_hints.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

namespace forms {
namespace {

// Builds the Motif frame hints and the wanted window states for a form, reads back what the window
// carries, and asks the window manager for changes over xcb. The connection is found first, and
// atoms are interned on it before any property can be read or message sent. State checks run as a
// chain: atoms feed both the list read from the window and the wanted lists, and the two are then
// compared. Replies are waited for, so the calls that query the server block.
constexpr std::uint32_t MWM_HINTS_FUNCTIONS = 1u << 0;
constexpr std::uint32_t MWM_HINTS_DECORATIONS = 1u << 1;
constexpr std::uint32_t MWM_FUNC_RESIZE = 1u << 1;
constexpr std::uint32_t MWM_FUNC_MOVE = 1u << 2;
constexpr std::uint32_t MWM_FUNC_CLOSE = 1u << 5;
constexpr std::uint32_t MWM_DECOR_BORDER = 1u << 1;
constexpr std::uint32_t MWM_DECOR_RESIZEH = 1u << 2;
constexpr std::uint32_t MWM_DECOR_TITLE = 1u << 3;

// xcb hands out replies allocated with malloc and leaves freeing them to the caller, so the smart
// pointers need free rather than delete.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

} // namespace

// Move, border and title are granted to every form; resizing needs both the sizable border and the
// resizable flag. With a control box, a resizable SizableToolWindow gives functions 4 + 2 + 32 =
// 38 and decorations 2 + 8 + 4 = 14, so the result is {3, 38, 14, 0, 0}.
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
    // The flags word tells the window manager which fields to honour. Input mode and status stay
    // zero, and their flag bits are left unset.
    return {MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS, functions, decorations, 0, 0};
}

xcb_connection_t* x11Connection()
{
    // The platform name is checked first, so a Wayland or offscreen session yields nullptr. The
    // connection belongs to Qt and must not be closed by the caller.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 passed as only_if_exists makes the server create a missing atom, so XCB_ATOM_NONE here
    // means the request failed, not that the name was unknown.
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool hasMotifHints(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom, const MotifHints& wanted)
{
    // Property lengths are requested in 32-bit units, so five fields ask for 20 bytes.
    const auto fields = static_cast<std::uint32_t>(wanted.size());
    const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, atom, 0, fields), nullptr));
    // An absent property has format 0, and one of another type comes back without a value; both
    // count as no match. The exact count also guarantees five words for the comparison below to
    // read.
    if (!reply || reply->format != 32 || reply->value_len != fields)
        return false;
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::equal(wanted.begin(), wanted.end(), value);
}

const NetWmAtoms* netWmAtoms(xcb_connection_t* connection)
{
    // The cache holds one connection at a time. Passing another one overwrites the same atoms, so
    // pointers returned earlier then show the new values.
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
        // Replies are collected in the order of the requests, each cookie matching the name at its
        // index.
        for (std::size_t i = 0; i < std::size(names); ++i) {
            const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
                xcb_intern_atom_reply(connection, cookies[i], nullptr));
            *names[i].first = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        // Recorded even if replies failed, so the same connection is not asked again. Only a
        // missing state atom turns the result into nullptr; the others may be XCB_ATOM_NONE
        // individually.
        internedFor = connection;
    }
    return atoms.state != XCB_ATOM_NONE ? &atoms : nullptr;
}

std::vector<xcb_atom_t> netWmStates(xcb_connection_t* connection, xcb_window_t window, const NetWmAtoms& atoms)
{
    // Counted in 32-bit units, thus in atoms; states past the 64th are not read.
    constexpr std::uint32_t MostStates = 64;
    const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atoms.state, XCB_ATOM_ATOM, 0, MostStates), nullptr));
    // A window without the property reports type none, so it gives an empty list, just as a failed
    // request does.
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return {};
    const auto* value = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make three atoms.
    return {value, value + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t)};
}

bool holds(const std::vector<xcb_atom_t>& states, xcb_atom_t atom)
{
    return std::find(states.begin(), states.end(), atom) != states.end();
}

WantedStates wantedStates(const NetWmAtoms& atoms, bool onTop, bool sizeFixed)
{
    WantedStates wanted;
    wanted.present = {atoms.skipTaskbar, atoms.skipPager};
    // When not on top, the above state is simply left out of both lists, so its presence is
    // tolerated. The same goes for maximised and full screen when the size is not fixed.
    if (onTop)
        wanted.present.push_back(atoms.above);
    if (sizeFixed)
        wanted.absent = {atoms.maximizedVert, atoms.maximizedHorz, atoms.fullscreen};
    return wanted;
}

// States named in neither list are ignored, so whatever else the window manager has set does not
// count as a mismatch.
bool statesAsWanted(const std::vector<xcb_atom_t>& states, const WantedStates& wanted)
{
    return std::all_of(wanted.present.begin(), wanted.present.end(), [&](xcb_atom_t a) { return holds(states, a); })
        && std::none_of(wanted.absent.begin(), wanted.absent.end(), [&](xcb_atom_t a) { return holds(states, a); });
}

void sendNetWmState(xcb_connection_t* connection, xcb_window_t window, const NetWmAtoms& atoms, bool add,
                    xcb_atom_t state)
{
    // The geometry reply is used only for its root window, the destination of the message. If the
    // window is already gone there is no reply, and nothing is sent.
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
    // A message can carry two states; zero marks the second as unused.
    event.data.data32[2] = 0;
    event.data.data32[3] = 1;
    // The substructure masks on the root are what direct the event to the window manager. The
    // event is only queued here and leaves with the connection's next flush.
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace forms
