#include "qtview/hall_view.h"

#include <QEvent>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

#include "qtview/form_window.h"

namespace qtview {

double fit_scale(QSize area, QSize design) {
    if (area.isEmpty() || design.isEmpty()) return 1.0;
    return std::min(static_cast<double>(area.width()) / design.width(),
                    static_cast<double>(area.height()) / design.height());
}

HallView::HallView(FormWindow& window) : QObject(&window), window_(window) {
    // Window shortcuts: they work wherever the keyboard focus is in the
    // window, on a button or on none, and never while a menu is open.
    auto* toggle = new QShortcut(QKeySequence(Qt::Key_F11), &window, [this] { this->toggle(); });
    // A held key changes the view once, not at every repeat.
    toggle->setAutoRepeat(false);
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &window, [this] { leave(); });
    escape_->setAutoRepeat(false);
    escape_->setEnabled(false);
    window.installEventFilter(this);
    window.stage()->installEventFilter(this);
}

void HallView::toggle() {
    if (active_) {
        leave();
    } else {
        enter();
    }
}

void HallView::enter() {
    if (active_) return;
    active_ = true;
    normal_place_ = window_.pos();
    // A window manager makes a window full screen only if it may resize it.
    window_.set_fixed_size(false);
    escape_->setEnabled(true);
    window_.showFullScreen();
    // Without a window manager no one acts on the request: the window covers
    // the screen by itself. Under one, this asks for what it does anyway.
    if (const QScreen* screen = window_.screen(); screen != nullptr) {
        window_.setGeometry(screen->geometry());
    }
    fit();
}

void HallView::leave() {
    if (!active_) return;
    active_ = false;
    escape_->setEnabled(false);
    window_.showNormal();
    window_.set_fixed_size(true);
    window_.set_client_scale(1.0);
    window_.move(normal_place_);
}

void HallView::fit() {
    window_.set_client_scale(fit_scale(window_.stage()->size(), window_.design_size()));
}

bool HallView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.stage() && event->type() == QEvent::Resize && active_) {
        fit();
    } else if (watched == &window_ && event->type() == QEvent::WindowStateChange && active_ &&
               !window_.windowState().testFlag(Qt::WindowFullScreen)) {
        // The window manager took the window out of full screen (or never
        // let it in): the designed window again.
        leave();
    }
    return false;
}

}  // namespace qtview
