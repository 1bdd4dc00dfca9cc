// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/widgets.h"

namespace forms {

void Widget::changed() {
    if (owner_ != nullptr) owner_->mark(*this);
}

void Button::set_focus() {
    Widget::changed();
    // changed() only records the widget; the focus request is separate so that
    // a repaint never moves the focus.
    if (Form* form = owner(); form != nullptr) form->focus_request_ = this;
}

void Form::mark(Widget& w) {
    if (w.dirty_) return;
    w.dirty_ = true;
    changes_.push_back(&w);
}

std::vector<Widget*> Form::take_changes() {
    std::vector<Widget*> out;
    out.swap(changes_);
    for (Widget* w : out) w->dirty_ = false;
    return out;
}

Button* Form::take_focus_request() {
    Button* b = focus_request_;
    focus_request_ = nullptr;
    return b;
}

MenuItem& Form::add_menu(MenuItem& menu) {
    menus_.push_back(&menu);
    menu.owner_ = this;  // items added to it later share it (MenuItem::add)
    return menu;
}

void Form::add_timer(Timer& timer, int interval, std::function<void()> on_tick) {
    timer.set_interval(interval);
    timer.on_tick = std::move(on_tick);
    timers_.push_back(&timer);
}

}  // namespace forms
