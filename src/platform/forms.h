// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The forms toolkit the windows are built on, over Qt Widgets: forms with load and
// unload, geometry in twips, the controls the windows use, fonts by their face names,
// timers, the yield and a few system values. Message boxes are in msgbox.h, number
// texts and conversions in numbers.h.

#include "platform/colours.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/form.h"
#include "platform/label.h"
#include "platform/pictures.h"
#include "platform/services.h"
#include "platform/time_text.h"
#include "platform/timer.h"
#include "platform/twips.h"
