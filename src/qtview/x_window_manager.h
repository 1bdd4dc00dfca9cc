// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QSize>
#include <functional>

class QWidget;

namespace qtview {

// Whether someone will make the window full screen when asked: on X, a
// window manager that says it knows full-screen windows (its check window
// names itself, as a live one's does, and it lists the state among those it
// supports). Elsewhere the compositor does.
bool window_manager_makes_full_screen(const QWidget& window);

// Tells the X window manager now that the window keeps this size (its
// smallest and largest are both `size`, in the toolkit's pixels), without
// resizing or moving it. A window coming back from full screen says so before
// it leaves, so that the title bar the window manager draws for it again is
// made for a fixed window from the start: KWin lays out a title bar drawn
// for a resizable window with a maximise button, and when the button goes
// the other buttons stay one place to the left, the close box's place dead.
// Nothing happens elsewhere than on X.
void hold_size_for_window_manager(QWidget& window, QSize size);

// The decorations the X window manager will put around this window, asked
// of it before the window is first shown (EWMH _NET_REQUEST_FRAME_EXTENTS),
// in the toolkit's pixels: so that a window can be centred by its frame, the
// way it will be seen. Empty without a window manager that answers, and
// elsewhere than on X; the wait for the answer is short and bounded.
QMargins frame_margins_before_show(QWidget& window);

// Calls `framed` once, in a later turn of the event loop, with the
// decorations the X window manager has put around the window, in the
// toolkit's pixels, as soon as it tells them (EWMH _NET_FRAME_EXTENTS) and
// they differ from `told`, what it told before the window was shown: some
// window managers tell them only once the window is shown, others answer
// before with a frame other than the one they then draw. Nothing happens
// elsewhere than on X, nor once the window is gone.
void when_framed(QWidget& window, QMargins told, std::function<void(QMargins)> framed);

// A window shown beside another without taking the keyboard is not left
// flagged as wanting the user: some X window managers (KWin) mark a new
// window that they did not activate as demanding attention, and the task bar
// then flags it for good. Whenever the window manager sets that state on
// this window while it is not the active one, the window asks it to clear
// it. Nothing happens elsewhere than on X.
void never_demand_attention(QWidget& window);

}  // namespace qtview
