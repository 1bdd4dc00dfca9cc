// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "forms/placement.h"
#include "qtview/form_window.h"
#include "qtview/hall_scale.h"

namespace app {

namespace {

// Below this a window would be too small to read: it keeps this scale and
// what does not fit stays off the screen.
constexpr double least_scale = 0.25;

forms::Box box(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

long overlap(const forms::Box& a, const QRect& b) {
    const long w = std::min(a.right(), b.x() + b.width()) - std::max(a.x, b.x());
    const long h = std::min(a.bottom(), b.y() + b.height()) - std::max(a.y, b.y());
    return w > 0 && h > 0 ? w * h : 0;
}

QSize decorations_of(const qtview::FormWindow& w) {
    return w.frameGeometry().size() - w.geometry().size();
}

}  // namespace

double rest_scale_on(const qtview::FormWindow& window, const QRect& available, QSize decorations) {
    // What the window holds besides its client area (the menu bar above it)
    // keeps its size at any scale.
    const QMenuBar* bar = window.menu_bar();
    const QSize fixed = QSize(0, bar != nullptr ? bar->sizeHint().height() : 0) + decorations;
    const double fit = qtview::fit_scale(available.size() - fixed, window.design_size());
    return std::clamp(fit, least_scale, 1.0);
}

void fit_to_screen(qtview::FormWindow& window, const QScreen& screen, QSize decorations) {
    const double scale = rest_scale_on(window, screen.availableGeometry(), decorations);
    if (scale == window.rest_scale()) return;
    qtview::set_rest_scale(window, scale);
    window.adjustSize();
}

ScreenKeeper::ScreenKeeper(std::function<std::vector<qtview::FormWindow*>()> windows,
                           std::function<bool(const qtview::FormWindow&)> at_rest)
    : windows_(std::move(windows)), at_rest_(std::move(at_rest)) {
    settle_.setSingleShot(true);
    settle_.setInterval(0);
    connect(&settle_, &QTimer::timeout, this, &ScreenKeeper::screens_changed);
    for (QScreen* screen : QGuiApplication::screens()) watch_screen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch_screen(screen);
        settle_.start();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { settle_.start(); });
}

void ScreenKeeper::watch_screen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { settle_.start(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { settle_.start(); });
}

void ScreenKeeper::watch(qtview::FormWindow& window) {
    decorations_[&window] = QSize();
    window.installEventFilter(this);
}

void ScreenKeeper::forget(qtview::FormWindow& window) {
    window.removeEventFilter(this);
    decorations_.erase(&window);
    settling_.erase(&window);
    frames_.erase(&window);
}

void ScreenKeeper::screens_changed() {
    for (qtview::FormWindow* w : windows_()) keep_on_screens(*w);
}

void ScreenKeeper::keep_on_screens(qtview::FormWindow& window) {
    // The window manager's own moves that follow: a handful, bounded, so that
    // a window the user drags later stays where the user puts it.
    settling_[&window] = 4;
    keep_in_place(window);
}

void ScreenKeeper::keep_in_place(qtview::FormWindow& window) {
    if (!window.isVisible() || window.isFullScreen() || !at_rest_(window)) return;
    std::vector<forms::Box> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.push_back(box(s->availableGeometry()));
    decorations_[&window] = decorations_of(window);
    // Back from full screen the toolkit may not know the frame again yet,
    // which the window manager puts around the window all the same: the
    // frame it last knew stands in.
    const QRect g = window.geometry();
    const QRect f = window.frameGeometry();
    QMargins margins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                     f.bottom() - g.bottom());
    if (margins.isNull()) {
        margins = frames_[&window];
    } else {
        frames_[&window] = margins;
    }
    const QSize decorations(margins.left() + margins.right(), margins.top() + margins.bottom());
    forms::Box frame = box(g.marginsAdded(margins));
    forms::Box to = forms::onto_screens(screens, frame);
    // Its size as it fits the screen it lands on most.
    const QScreen* screen = nullptr;
    long most = 0;
    for (const QScreen* s : QGuiApplication::screens()) {
        if (const long o = overlap(to, s->availableGeometry()); o > most) {
            most = o;
            screen = s;
        }
    }
    if (screen != nullptr) {
        fit_to_screen(window, *screen, decorations);
        frame.width = window.width() + decorations.width();
        frame.height = window.height() + decorations.height();
        to = forms::onto_screens(screens, frame);
    }
    // Placed by the window itself, its frame around it: whether the toolkit
    // takes a move for the frame's corner or the window's depends on what
    // the window manager has told it of the frame.
    if (to.x != frame.x || to.y != frame.y) {
        window.setGeometry(
            QRect(QPoint(to.x + margins.left(), to.y + margins.top()), window.size()));
    }
}

bool ScreenKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move) {
        auto* window = static_cast<qtview::FormWindow*>(watched);
        const auto it = decorations_.find(window);
        const auto settling = settling_.find(window);
        // The window manager has framed the window: fitted again with its
        // decorations, once; or it places the window after a change. A move
        // while the window has no frame is not its framing, nor a place to
        // keep it from: mutter 48 reports a window it has just mapped at the
        // screen's corner for a moment before it frames it there and moves
        // it, and the window pulled onto its screen from that corner stayed
        // in it. Nor does the framing start the moves looked at after a
        // change, as the window manager's own first place comes with it.
        const QSize decorations = decorations_of(*window);
        if (it != decorations_.end() && !decorations.isNull() && it->second != decorations) {
            keep_in_place(*window);
        } else if (settling != settling_.end() && settling->second > 0) {
            --settling->second;
            keep_in_place(*window);
        }
    }
    return false;
}

}  // namespace app
