// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace qtview {

// A window shown beside another without taking the keyboard is not left
// flagged as wanting the user: some X window managers (KWin) mark a new
// window that they did not activate as demanding attention, and the task bar
// then flags it for good. Whenever the window manager sets that state on
// this window while it is not the active one, the window asks it to clear
// it. Nothing happens elsewhere than on X.
void never_demand_attention(QWidget& window);

}  // namespace qtview
