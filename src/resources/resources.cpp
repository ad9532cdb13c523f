// SPDX-License-Identifier: GPL-3.0-or-later
// The images are compiled in through qt_add_resources; this library holds nothing else.
