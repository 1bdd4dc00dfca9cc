// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace qtview {

// Whether someone will make the window full screen when asked: on X, a
// window manager that says it knows full-screen windows (its check window
// names itself, as a live one's does, and it lists the state among those it
// supports). Elsewhere the compositor does.
bool window_manager_makes_full_screen(const QWidget& window);

}  // namespace qtview
