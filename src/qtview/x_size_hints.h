// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

class QWidget;

namespace qtview {

// Tells the X window manager now that the window keeps this size (its
// smallest and largest are both `size`, in the toolkit's pixels), without
// resizing or moving it. A window coming back from full screen says so before
// it leaves, so that the title bar the window manager draws for it again is
// made for a fixed window from the start: KWin lays out a title bar drawn
// for a resizable window with a maximise button, and when the button goes
// the other buttons stay one place to the left, the close box's place dead.
// Nothing happens elsewhere than on X.
void hold_size_for_window_manager(QWidget& window, QSize size);

}  // namespace qtview
