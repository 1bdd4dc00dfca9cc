// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

class QScreen;

namespace qtview {
class FormWindow;
}

namespace app {

// The scale, 1 at most, at which a window at rest fits on the screen's free
// area with its menu bar and its decorations: the designed size where that
// fits, else the largest that does.
double rest_scale_on(const qtview::FormWindow& window, const QRect& available, QSize decorations);

// Gives the window the rest scale it needs on that screen, if it has not.
void fit_to_screen(qtview::FormWindow& window, const QScreen& screen, QSize decorations);

// Keeps the program's windows on the screens there are. When a screen is
// added, goes, or changes size, every window at rest takes the size that fits
// its screen, and one that the screens no longer show whole moves the least it
// must onto the nearest screen. A window the window manager has just framed is
// fitted again, its decorations known. Windows in full screen are left to
// whoever fills the screen with them; the windows' forms never hear of any of
// this.
class ScreenKeeper final : public QObject {
  public:
    // windows: the program's windows now; at_rest: whether a window is at its
    // size at rest (not in, nor coming back from, full screen).
    ScreenKeeper(std::function<std::vector<qtview::FormWindow*>()> windows,
                 std::function<bool(const qtview::FormWindow&)> at_rest);

    // Watches a window for the decorations its window manager gives it.
    void watch(qtview::FormWindow& window);
    void forget(qtview::FormWindow& window);
    // Fits the window to the screens there are and puts it on one; and
    // again as the window manager places it in the next few moves (after a
    // screen went, or back from full screen, it may move the window itself).
    void keep_on_screens(qtview::FormWindow& window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void screens_changed();
    void watch_screen(QScreen* screen);

    std::function<std::vector<qtview::FormWindow*>()> windows_;
    std::function<bool(const qtview::FormWindow&)> at_rest_;
    // The decorations each window had when it was last fitted.
    std::map<const qtview::FormWindow*, QSize> decorations_;
    // How many more of its moves each window is looked at again.
    std::map<const qtview::FormWindow*, int> settling_;
    // The frame the window manager last put around each window.
    std::map<const qtview::FormWindow*, QMargins> frames_;
    void keep_in_place(qtview::FormWindow& window);
    // A change of screens comes as several signals: one settling after them.
    QTimer settle_;
};

}  // namespace app
