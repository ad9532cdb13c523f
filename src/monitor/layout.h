// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Places of the monitor window that both its building and its mode switch use, in twips.

namespace monitor::layout {

inline constexpr int PanelTop = 1860;
inline constexpr int PanelLeft = 30;
inline constexpr int LedLeft = 5;
inline constexpr int LedUploadTop = 200;
inline constexpr int LedDownloadTop = 450;
inline constexpr int LedLabelLeft = 2200;

} // namespace monitor::layout
