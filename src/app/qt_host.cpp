// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_host.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "app/icon.h"
#include "app/screen_awake.h"
#include "app/screens.h"
#include "forms/placement.h"
#include "qtview/colour.h"
#include "qtview/hall_view.h"
#include "qtview/room_view.h"
#include "qtview/x_window_manager.h"

namespace app {

using qtview::EventClock;
using qtview::FormWindow;

QtHost::QtHost(bingo::Program& program)
    : program_(program), wake_([this](EventClock::time_point now) {
          program_.wake(now.time_since_epoch());
          arm();
      }) {
    program_.set_observer(this);
    screens_ = std::make_unique<ScreenKeeper>(
        [this] {
            std::vector<FormWindow*> out;
            out.reserve(windows_.size());
            for (auto& entry : windows_) out.push_back(entry.second.get());
            return out;
        },
        [this](const FormWindow& w) {
            return hall_ == nullptr || &w != window(program_.main()) || hall_->at_rest();
        });
}

QtHost::~QtHost() {
    if (hall_ != nullptr) {
        if (awake_ != nullptr) awake_->release();
        // The windows go after this host: the hall view tells it nothing more.
        QObject::disconnect(hall_, nullptr, nullptr, nullptr);
    }
    program_.set_observer(nullptr);
}

void QtHost::set_screen_awake(ScreenAwake* awake) {
    if (awake_ != nullptr) awake_->release();
    awake_ = awake;
    keep_screen_awake();
}

void QtHost::keep_screen_awake() {
    if (awake_ == nullptr) return;
    if (hall_ != nullptr && (hall_->active() || hall_->room_shown())) {
        awake_->hold();
    } else {
        awake_->release();
    }
}

namespace {

forms::Box box(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

void QtHost::form_created(forms::Form& form) {
    auto window = std::make_unique<FormWindow>(form, *this);
    window->setWindowIcon(program_icon());
    window->adjustSize();
    if (&form == &program_.main()) {
        // No larger than its screen, frame included where the window manager
        // has told it already (else it is fitted again once it has), and
        // centred on it, by its frame, at a place of the program's choosing,
        // so that later it can tell whether the user has moved it since.
        if (const QScreen* screen = window->screen(); screen != nullptr) {
            const QMargins frame = qtview::frame_margins_before_show(*window);
            fit_to_screen(*window, *screen,
                          QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
            const forms::Box at =
                forms::centred(box(screen->availableGeometry()),
                               {0, 0, window->width() + frame.left() + frame.right(),
                                window->height() + frame.top() + frame.bottom()});
            main_placed_at_ = QPoint(at.x, at.y);
            // Where the window manager has told its frame already, the
            // toolkit places the window itself there, not its frame.
            window->move(main_placed_at_ + QPoint(frame.left(), frame.top()));
            // Where it has not, the window is centred without its frame, and
            // where it told another frame than it then draws, by that one:
            // once framed, the window moves to stand centred by its frame.
            centre_when_framed_ = true;
            qtview::when_framed(*window, frame, [this, w = window.get(), frame](QMargins margins) {
                centre_main_by_frame(*w, frame, margins);
            });
        }
    } else {
        // The caller keeps the keyboard when a card comes up; a click on the
        // card still makes it the active window as any other.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        qtview::never_demand_attention(*window);
        window->before_first_show = [this, w = window.get()] { place_beside_main(*w); };
    }
    // The room watches the caller, not the card: only the main window has a
    // hall view.
    if (&form == &program_.main()) {
        hall_ = new qtview::HallView(*window);
        // The screen is kept on while the hall view or the room view shows.
        QObject::connect(hall_, &qtview::HallView::activeChanged, hall_,
                         [this] { keep_screen_awake(); });
        QObject::connect(hall_, &qtview::HallView::roomShownChanged, hall_,
                         [this] { keep_screen_awake(); });
        // Back from the hall view after a screen went: onto one that remains.
        // (In the next turn of the loop, the window's new place known.)
        QObject::connect(
            hall_, &qtview::HallView::restored, hall_,
            [this, w = window.get()] { screens_->keep_on_screens(*w); }, Qt::QueuedConnection);
    }
    screens_->watch(*window);
    windows_[&form] = std::move(window);
}

void QtHost::centre_main_by_frame(FormWindow& main, QMargins told, QMargins margins) {
    if (!centre_when_framed_ || main.isFullScreen() || main.screen() == nullptr) return;
    centre_when_framed_ = false;
    const QRect inner = main.geometry();
    const QRect frame = inner.marginsAdded(margins);
    // Only where the window manager put the window where the program asked
    // (its frame there, or the window itself inside the frame it told
    // before, as window managers differ): a window it placed otherwise, or
    // one the user has moved, stays where it is.
    if (frame.topLeft() != main_placed_at_ &&
        inner.topLeft() != main_placed_at_ + QPoint(told.left(), told.top()))
        return;
    const forms::Box at = forms::centred(box(main.screen()->availableGeometry()),
                                         {0, 0, frame.width(), frame.height()});
    main_placed_at_ = QPoint(at.x, at.y);
    if (main_placed_at_ == frame.topLeft()) return;
    main.setGeometry(QRect(main_placed_at_ + QPoint(margins.left(), margins.top()), inner.size()));
}

void QtHost::place_beside_main(FormWindow& second) {
    FormWindow* main = window(program_.main());
    if (main == nullptr || main->screen() == nullptr) return;
    const QRect frame = main->frameGeometry();
    const QRect inner = main->geometry();
    // Both windows have the same decorations; the second one's are not known
    // before it is first shown.
    const QSize decorations = frame.size() - inner.size();
    fit_to_screen(second, *main->screen(), decorations);
    const forms::Box second_frame{0, 0, second.width() + decorations.width(),
                                  second.height() + decorations.height()};
    // What the card must not hide: the menu titles, and everything the
    // client area shows, as one block (the gaps between the board's numbers
    // are no place for a card either).
    const QPoint inside = inner.topLeft() - frame.topLeft();
    QRect widgets;
    for (const forms::Widget* w : program_.main().widgets()) {
        if (w->parent() == nullptr && w->visible())
            widgets |= qtview::to_pixels(w->rect()).toAlignedRect();
    }
    QRect menus;
    if (const QMenuBar* bar = main->menu_bar(); bar != nullptr) {
        for (QAction* a : bar->actions()) menus |= bar->actionGeometry(a);
        menus.translate(bar->mapTo(main, QPoint()));
    }
    const std::vector<forms::Box> keep_clear{
        box(widgets.translated(inside + main->client()->mapTo(main, QPoint()))),
        box(menus.translated(inside))};
    // A main window the user has moved stays where the user put it, and one
    // that fills the screen stays as it is.
    const bool may_move = frame.topLeft() == main_placed_at_ && !main->isFullScreen();
    centre_when_framed_ = false;
    const forms::Placement p = forms::place_beside(box(main->screen()->availableGeometry()),
                                                   box(frame), keep_clear, second_frame, may_move);
    if (may_move && QPoint(p.main.x, p.main.y) != frame.topLeft()) {
        main_placed_at_ = QPoint(p.main.x, p.main.y);
        main->move(main_placed_at_);
    }
    second.move(p.second.x, p.second.y);
}

void QtHost::form_destroyed(forms::Form& form) {
    auto it = windows_.find(&form);
    if (it == windows_.end()) return;
    if (&form == &program_.main() && hall_ != nullptr) {
        hall_->detach();
        hall_ = nullptr;
        keep_screen_awake();
    }
    screens_->forget(*it->second);
    it->second->detach();
    // Closing may be running inside this window's own event handler.
    it->second.release()->deleteLater();
    windows_.erase(it);
}

void QtHost::after_event() {
    // The main window first: what it announces (a call) comes before what the
    // other windows add to it (the card's completed line).
    FormWindow* main = window(program_.main());
    if (main != nullptr) main->sync();
    // The room view shows what the main window showed, and says nothing of
    // it: a screen reader hears each call once, from the main window.
    if (main != nullptr && hall_ != nullptr && hall_->room() != nullptr) {
        hall_->room()->sync(main->last_changes());
    }
    for (auto& entry : windows_) {
        if (entry.second.get() != main) entry.second->sync();
    }
    arm();
}

void QtHost::arm() {
    const auto due = program_.wake_time();
    wake_.arm(due ? std::optional(EventClock::time_point(*due)) : std::nullopt);
}

void QtHost::ended() {
    if (hall_ != nullptr) hall_->detach();
    hall_ = nullptr;
    keep_screen_awake();
    wake_.arm(std::nullopt);
    for (auto& entry : windows_) entry.second->detach();
    QCoreApplication::exit(0);
}

forms::Schedule::Time QtHost::time_now() const {
    return EventClock::now().time_since_epoch();
}

EventClock::time_point QtHost::event_time() const {
    return EventClock::time_point(program_.event_time());
}

void QtHost::dispatch(const std::function<void()>& handler) {
    program_.dispatch(handler);
}

void QtHost::close(forms::Form& form) {
    program_.close(form);
}

FormWindow* QtHost::window(const forms::Form& form) const {
    auto it = windows_.find(&form);
    return it == windows_.end() ? nullptr : it->second.get();
}

}  // namespace app
