// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The handful of platform scalar types that the system's structures are laid out in.
// Handles are small 32-bit ids kept in registries, so the message structures keep their
// 32-bit layouts on 64-bit Linux.

#include <cstdint>

using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;

using HWND = std::uint32_t;
using HMENU = std::uint32_t;
using HDC = std::uint32_t;
using HICON = std::uint32_t;

// Pointer-sized message parameters: lParam carries the address of a structure.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct POINTAPI
{
    LONG x = 0;
    LONG y = 0;
};
static_assert(sizeof(POINTAPI) == 8);

struct RECT
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
static_assert(sizeof(RECT) == 16);

inline constexpr BOOL TRUE_ = 1;
inline constexpr BOOL FALSE_ = 0;
