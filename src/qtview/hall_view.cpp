// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/hall_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "qtview/form_window.h"
#include "qtview/hall_scale.h"
#include "qtview/room_view.h"
#include "qtview/x_window_manager.h"

namespace qtview {

HallView::HallView(FormWindow& window)
    : QObject(&window), window_(window), window_object_(&window), stage_(window.stage()) {
    // Window shortcuts: they work wherever the keyboard focus is in the
    // window, on a button or on none, and never while a menu is open.
    auto* toggle = new QShortcut(QKeySequence(Qt::Key_F11), &window, [this] { this->toggle(); });
    // A held key changes the view once, not at every repeat.
    toggle->setAutoRepeat(false);
    auto* move =
        new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F11), &window, [this] { move_room(); });
    move->setAutoRepeat(false);
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &window, [this] {
        if (room_asked_) {
            end_room();
        } else {
            leave();
        }
    });
    escape_->setAutoRepeat(false);
    escape_->setEnabled(false);
    restore_limit_ = new QTimer(this);
    restore_limit_->setSingleShot(true);
    restore_limit_->setInterval(1000);
    connect(restore_limit_, &QTimer::timeout, this, [this] {
        if (!restoring_) return;
        if (window_.windowState().testFlag(Qt::WindowFullScreen)) {
            restore_limit_->start();
            return;
        }
        back_at_rest();
        emit restored();
    });
    window_object_->installEventFilter(this);
    stage_->installEventFilter(this);
    // Without a window manager no one fits a full-screen window to a screen
    // that changes size or goes: the hall view does, once Qt has put the
    // window on a screen that remains. The room view follows the screens
    // too: one that goes, one that comes, one that changes size.
    const auto settled = [this] {
        cover_screen();
        place_room();
    };
    const auto watch = [this, settled](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, settled, Qt::QueuedConnection);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch, settled](QScreen* screen) {
        watch(screen);
        QMetaObject::invokeMethod(this, settled, Qt::QueuedConnection);
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, settled, Qt::QueuedConnection);
}

HallView::~HallView() = default;

void HallView::toggle() {
    if (room_asked_) {
        const bool shown = room_shown();
        end_room();
        // Asked for and waiting for a screen: F11 is then what it is on one
        // screen.
        if (shown) return;
    }
    if (active_) {
        leave();
    } else if (!room_screens().empty()) {
        open_room();
    } else {
        enter();
    }
}

bool HallView::room_shown() const {
    return room_ != nullptr && room_->shown_on() != nullptr;
}

std::vector<QScreen*> HallView::room_screens() const {
    std::vector<QScreen*> out;
    const QScreen* own = window_.screen();
    for (QScreen* s : QGuiApplication::screens()) {
        if (s != own && !s->geometry().isEmpty()) out.push_back(s);
    }
    // The largest first; of the same size, left to right, top to bottom.
    std::stable_sort(out.begin(), out.end(), [](const QScreen* a, const QScreen* b) {
        const QRect ra = a->geometry();
        const QRect rb = b->geometry();
        const long area_a = static_cast<long>(ra.width()) * ra.height();
        const long area_b = static_cast<long>(rb.width()) * rb.height();
        if (area_a != area_b) return area_a > area_b;
        if (ra.x() != rb.x()) return ra.x() < rb.x();
        return ra.y() < rb.y();
    });
    return out;
}

void HallView::open_room() {
    if (window_.form() == nullptr) return;
    room_asked_ = true;
    escape_->setEnabled(true);
    if (room_ == nullptr) {
        room_ = std::make_unique<RoomView>(*window_.form());
        room_->setWindowIcon(window_.windowIcon());
        connect(room_.get(), &RoomView::closeRequested, this, &HallView::end_room);
    }
    place_room();
}

void HallView::end_room() {
    room_asked_ = false;
    escape_->setEnabled(active_);
    if (room_ != nullptr) room_->hide();
    room_shown_now();
}

void HallView::place_room() {
    if (!room_asked_ || room_ == nullptr) return;
    const std::vector<QScreen*> screens = room_screens();
    if (screens.empty()) {
        // Nowhere but on the window: hidden until a screen comes.
        room_->hide();
    } else if (QScreen* on = room_->shown_on();
               on != nullptr && std::find(screens.begin(), screens.end(), on) != screens.end()) {
        room_->show_on(*on);
    } else {
        room_->show_on(*screens.front());
    }
    room_shown_now();
}

void HallView::move_room() {
    QScreen* on = room_ != nullptr ? room_->shown_on() : nullptr;
    if (on == nullptr) return;
    const std::vector<QScreen*> screens = room_screens();
    const auto it = std::find(screens.begin(), screens.end(), on);
    if (it == screens.end()) return;
    const auto next = std::next(it) == screens.end() ? screens.begin() : std::next(it);
    room_->show_on(**next);
}

void HallView::room_shown_now() {
    const bool shown = room_shown();
    if (shown == room_was_shown_) return;
    room_was_shown_ = shown;
    emit roomShownChanged(shown);
}

void HallView::detach() {
    end_room();
    if (room_ != nullptr) room_->detach();
}

void HallView::enter() {
    if (active_) return;
    active_ = true;
    restoring_ = false;
    restore_limit_->stop();
    seen_full_screen_ = false;
    normal_place_ = window_.geometry();
    // A window manager makes a window full screen only if it may resize it.
    window_.set_fixed_size(false);
    escape_->setEnabled(true);
    // Qt reports the state asked for at once; only what the window manager
    // (or, without one, no one) reports after it tells where the window is.
    requesting_ = true;
    window_.showFullScreen();
    requesting_ = false;
    // Without a window manager no one acts on the request: the window covers
    // the screen by itself. Under one it must not: a window manager may take
    // a full-screen window that asks for a new geometry out of full screen.
    by_window_manager_ = window_manager_makes_full_screen(window_);
    cover_screen();
    fit();
    emit activeChanged(true);
}

void HallView::cover_screen() {
    if (!active_ || by_window_manager_) return;
    if (const QScreen* screen = window_.screen(); screen != nullptr)
        window_.setGeometry(screen->geometry());
}

void HallView::leave() {
    if (!active_) return;
    active_ = false;
    escape_->setEnabled(false);
    emit activeChanged(false);
    if (by_window_manager_) hold_size_for_window_manager(window_, normal_place_.size());
    window_.showNormal();
    // A window manager puts the window back where it stood, to the device
    // pixel, which on a scaled desktop need not be a whole pixel of Qt's. The
    // size is fixed again only once it has: fixing it before would send the
    // full-screen place along with the designed size, and the window would
    // land in the screen's corner.
    if (by_window_manager_) {
        restoring_ = true;
        restore_limit_->start();
        return;
    }
    // Without one the window goes back by itself: by the place of the window,
    // not of its frame, which in full screen it has not.
    back_at_rest();
    window_.setGeometry(normal_place_);
    emit restored();
}

void HallView::back_at_rest() {
    restoring_ = false;
    restore_limit_->stop();
    window_.set_fixed_size(true);
    set_client_scale(window_, window_.rest_scale());
}

void HallView::fit() {
    set_client_scale(window_, fit_scale(window_.stage()->size(), window_.design_size()));
}

bool HallView::eventFilter(QObject* watched, QEvent* event) {
    // The window being destroyed still sends events of its children: the
    // event's type first, and the window asked nothing before it is known to
    // be one of the two that only a living window gets.
    const QEvent::Type type = event->type();
    // The window moved onto the screen the room view covers: the room view
    // moves out of its way.
    if (type == QEvent::Move && watched == window_object_ && room_shown() &&
        window_.screen() == room_->shown_on()) {
        QMetaObject::invokeMethod(this, &HallView::place_room, Qt::QueuedConnection);
    }
    if ((!active_ && !restoring_) || (type != QEvent::Resize && type != QEvent::WindowStateChange &&
                                      (!restoring_ || type != QEvent::Move))) {
        return false;
    }
    if (restoring_) {
        // Back from full screen once the window manager has given the window
        // both its normal size and its place again: some (mutter 48, xfwm4)
        // give the size first, and a size fixed then lands the window in the
        // screen's corner. A device pixel of a scaled desktop may be less
        // than one of Qt's.
        const QRect now = window_.geometry();
        const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        if ((type == QEvent::Resize || type == QEvent::Move) &&
            (watched == stage_ || watched == window_object_) &&
            !window_.windowState().testFlag(Qt::WindowFullScreen) &&
            near(now.width(), normal_place_.width()) &&
            near(now.height(), normal_place_.height()) && near(now.x(), normal_place_.x()) &&
            near(now.y(), normal_place_.y())) {
            back_at_rest();
            emit restored();
        }
        return false;
    }
    if (type == QEvent::Resize && watched == stage_) {
        fit();
    } else if (type == QEvent::WindowStateChange && watched == window_object_) {
        // A report of the old state can come in before the window manager
        // has acted on the request: only leaving full screen once in it
        // means that the window manager (or its user) ended the hall view.
        if (requesting_) {
        } else if (window_.windowState().testFlag(Qt::WindowFullScreen)) {
            seen_full_screen_ = true;
        } else if (seen_full_screen_) {
            leave();
        }
    }
    return false;
}

}  // namespace qtview
