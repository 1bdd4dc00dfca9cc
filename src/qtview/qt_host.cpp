#include "qtview/qt_host.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "qtview/hall_view.h"

namespace qtview {

QtHost::QtHost(bingo::Program& program) : program_(program) {
    program_.set_observer(this);
}

QtHost::~QtHost() {
    program_.set_observer(nullptr);
}

void QtHost::form_created(forms::Form& form) {
    auto window = std::make_unique<FormWindow>(form, *this);
    if (&form != &program_.main()) {
        // The card goes beside the caller when the screen has room for it.
        if (FormWindow* main = this->window(program_.main()); main != nullptr) {
            window->adjustSize();
            const QRect frame = main->frameGeometry();
            const QPoint spot(frame.right() + 8, frame.top());
            const QScreen* screen = main->screen();
            if (screen != nullptr && screen->availableGeometry().contains(
                                         QRect(spot, window->sizeHint() + QSize(16, 40)))) {
                window->move(spot);
            }
        }
    }
    // The room watches the caller, not the card: only the main window has a
    // hall view.
    if (&form == &program_.main()) new HallView(*window);
    windows_[&form] = std::move(window);
}

void QtHost::form_destroyed(forms::Form& form) {
    auto it = windows_.find(&form);
    if (it == windows_.end()) return;
    it->second->detach();
    // Closing may be running inside this window's own event handler.
    it->second.release()->deleteLater();
    windows_.erase(it);
}

void QtHost::after_event() {
    for (auto& entry : windows_) entry.second->sync();
}

void QtHost::ended() {
    for (auto& entry : windows_) entry.second->detach();
    QCoreApplication::exit(0);
}

void QtHost::dispatch(const std::function<void()>& handler,
                      std::optional<EventClock::time_point> due) {
    event_time_ = due.value_or(EventClock::now());
    program_.dispatch(handler);
}

void QtHost::close(forms::Form& form) {
    program_.close(form);
}

FormWindow* QtHost::window(const forms::Form& form) const {
    auto it = windows_.find(&form);
    return it == windows_.end() ? nullptr : it->second.get();
}

}  // namespace qtview
