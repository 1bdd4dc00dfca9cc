// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// In a Wayland session that offers an X display as well (XWayland), the
// program runs on X unless the user chose a platform: a Wayland client can
// neither place its windows nor show one without giving it the keyboard, so
// natively the card would land anywhere, over the board, and take the keys
// from the caller. X is asked for first and Wayland is kept as the fallback.
// QT_QPA_PLATFORM (or -platform) chooses otherwise.
void prefer_x_in_a_wayland_session();
