// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>

class QWidget;

namespace qtview {

// The decorations the X window manager will put around this window, asked
// of it before the window is first shown (EWMH _NET_REQUEST_FRAME_EXTENTS),
// in the toolkit's pixels: so that a window can be centred by its frame, the
// way it will be seen. Empty without a window manager that answers, and
// elsewhere than on X; the wait for the answer is short and bounded.
QMargins frame_margins_before_show(QWidget& window);

}  // namespace qtview
