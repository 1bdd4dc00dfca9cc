// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QMenuBar;

namespace qtview {

// A menu bar that Alt alone never reaches: Alt pressed and released by
// itself, or a desktop shortcut that the desktop takes after Alt went down,
// would otherwise put the keyboard on the bar, and the game's next Space
// would open its first menu instead of drawing. The access keys (Alt and a
// menu's letter) open their menus as before.
void keep_lone_alt_off(QMenuBar& bar);

}  // namespace qtview
