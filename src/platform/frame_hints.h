// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a form tells an X11 window manager of its frame and its states, over xcb: the
// Motif frame hints and the extended window manager hints' window states.

#include "platform/form.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <vector>

namespace forms {

// Frame hints for X11 window managers: the Motif property, five 32-bit fields (flags,
// functions, decorations, input mode, status), with the bits as Motif gives them.

using MotifHints = std::array<std::uint32_t, 5>;
// Set in an event's response type when another client sent it (SendEvent).
inline constexpr std::uint8_t SentEventFlag = 0x80;
inline constexpr char MotifHintsName[] = "_MOTIF_WM_HINTS";

MotifHints motifHintsFor(FormBorder border, bool controlBox, bool resizable);
// The display's connection; nullptr off X11.
xcb_connection_t* x11Connection();
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);
bool hasMotifHints(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom, const MotifHints& wanted);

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

// Interned once per connection; nullptr where the server gave no atoms.
const NetWmAtoms* netWmAtoms(xcb_connection_t* connection);
std::vector<xcb_atom_t> netWmStates(xcb_connection_t* connection, xcb_window_t window, const NetWmAtoms& atoms);
bool holds(const std::vector<xcb_atom_t>& states, xcb_atom_t atom);

// What a form asks of the window manager: out of the taskbar and the pager, on top if
// it stays on top, and never maximised or full screen when its size is fixed.
struct WantedStates
{
    std::vector<xcb_atom_t> present;
    std::vector<xcb_atom_t> absent;
};

WantedStates wantedStates(const NetWmAtoms& atoms, bool onTop, bool sizeFixed);
bool statesAsWanted(const std::vector<xcb_atom_t>& states, const WantedStates& wanted);
// The window manager's request for one state change of a mapped window: action 0
// removes, 1 adds; source 1 is an ordinary application.
void sendNetWmState(xcb_connection_t* connection, xcb_window_t window, const NetWmAtoms& atoms, bool add,
                    xcb_atom_t state);

} // namespace forms
